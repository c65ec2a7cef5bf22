// Texts of the backup dialogs that are not in the translation tables.

export const backupContentType = "application/json";

// "pavix_backup_" + the date in UTC as YYYY-MM-DD + ".pavix".
export function backupFileName(now: Date): string {
  return `pavix_backup_${now.toISOString().slice(0, 10)}.pavix`;
}
