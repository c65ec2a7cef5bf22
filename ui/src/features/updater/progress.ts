// The dialog's percentage: the received share of the announced size, rounded half up and
// never above 100. Integer arithmetic, so a share such as 29 of 200 (14.5) rounds to 15
// where 29 / 200 * 100 in floating point would give 14.4999… and round down.
export function downloadPercentage(downloaded: number, total: number): number {
  return Math.min(100, Math.floor((downloaded * 200 + total) / (2 * total)));
}
