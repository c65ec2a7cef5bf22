// The chosen backup file: its name at once, its text once read. Whatever the picker
// returns is read; a failed read keeps the text read before.
import { useCallback, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";

export const backupFileTypes = ".pavix,.wexul,.json";

export interface BackupFile {
  content: string;
  fileName: string;
  choose: (event: ChangeEvent<HTMLInputElement>) => void;
  clear: () => void;
}

export function useBackupFile(): BackupFile {
  const { t } = useTranslation();
  const [content, setContent] = useState("");
  const [fileName, setFileName] = useState("");

  const choose = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      const file = event.target.files?.[0];
      if (!file) {
        return;
      }
      setFileName(file.name);
      const reader = new FileReader();
      reader.onload = () => {
        setContent(typeof reader.result === "string" ? reader.result : "");
      };
      reader.onerror = () => {
        toast.error(t("common.error"));
      };
      reader.readAsText(file, "UTF-8");
    },
    [t],
  );

  const clear = useCallback(() => {
    setContent("");
    setFileName("");
  }, []);

  return { content, fileName, choose, clear };
}
