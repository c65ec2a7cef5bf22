// Offers a text to the user as a file download; the shell saves it under the given name.
import { backupContentType } from "./backupTexts";

export function offerDownload(text: string, fileName: string): void {
  const blob = new Blob([text], { type: backupContentType });
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(address);
}
