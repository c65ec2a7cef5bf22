// The file part of a restore form: the unbound label, the picker and the chosen name.
import { useTranslation } from "react-i18next";
import { Input } from "./ui/input";
import { Label } from "./ui/label";
import { fixedTexts } from "../i18n/fixedTexts";
import { backupFileTypes, type BackupFile } from "../hooks/useBackupFile";

export function BackupFileField({ file, disabled }: { file: BackupFile; disabled: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="space-y-2">
      <Label>{t("backup.selectFile")}</Label>
      <Input type="file" accept={backupFileTypes} disabled={disabled} onChange={file.choose} className="cursor-pointer" />
      {file.fileName !== "" ? (
        <p className="truncate text-sm text-muted-foreground">{fixedTexts.chosenFile(file.fileName)}</p>
      ) : null}
    </div>
  );
}
