// Texts of the backup dialogs that are not in the translation tables.

export const backupContentType = "application/json";

// The reason shown when the shell tells nothing of the download within its time.
export const downloadTimedOutText = "the download did not end within 60 s";

// "pavix_backup_" + the date in UTC as YYYY-MM-DD + ".pavix".
export function backupFileName(now: Date): string {
  return `pavix_backup_${now.toISOString().slice(0, 10)}.pavix`;
}
