// Replaces the whole vault with a backup's groups, after an explicit confirmation.
import { UploadIcon } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { errorMessage } from "../../lib/errorMessage";
import { nativeApi } from "../../lib/nativeApi";
import type { Group } from "../../lib/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { BackupFileField } from "../../components/BackupFileField";
import { sessionInvalidText } from "./backupTexts";
import { useBackupFile } from "../../hooks/useBackupFile";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onImportSuccess: (groups: Group[]) => void;
}

export function ImportDialog({ open, onOpenChange, onImportSuccess }: ImportDialogProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const file = useBackupFile();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    if (file.content === "") {
      toast.error(t("backup.selectFile"));
      return;
    }
    if (password === "") {
      toast.error(t("auth.passwordRequired"));
      return;
    }
    setConfirming(true);
  };

  const runImport = async () => {
    setBusy(true);
    try {
      const groups = await nativeApi.importData(password, file.content);
      toast.success(t("backup.importSuccess"));
      onImportSuccess(groups);
      setPassword("");
      file.clear();
      onOpenChange(false);
    } catch (error) {
      const text = errorMessage(error);
      toast.error(text === sessionInvalidText ? t("backup.importLockedError") : text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{t("backup.importTitle")}</DialogTitle>
          <DialogDescription>{t("backup.importDescription")}</DialogDescription>
        </DialogHeader>
        <form onSubmit={submit} className="space-y-4">
          <div role="note" className="rounded-md bg-amber-500/10 p-3 text-sm text-amber-700 dark:text-amber-400">
            {t("backup.importWarning")}
          </div>
          <BackupFileField file={file} disabled={busy} />
          <div className="space-y-2">
            <Label htmlFor="import-pwd-input">{t("backup.importPasswordPlaceholder")}</Label>
            <Input
              id="import-pwd-input"
              type="password"
              value={password}
              placeholder={t("backup.importPasswordPlaceholder")}
              disabled={busy}
              onChange={(event) => setPassword(event.target.value)}
            />
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" variant="destructive" disabled={busy}>
              {busy ? (
                t("common.loading")
              ) : (
                <>
                  <UploadIcon aria-hidden="true" />
                  {t("backup.importButton")}
                </>
              )}
            </Button>
          </DialogFooter>
        </form>
        <ConfirmDialog
          open={confirming}
          onOpenChange={setConfirming}
          title={t("backup.importConfirmTitle")}
          description={t("backup.importConfirmDescription")}
          confirmLabel={t("backup.importConfirmButton")}
          cancelLabel={t("common.cancel")}
          variant="destructive"
          onConfirm={() => void runImport()}
        />
      </DialogContent>
    </Dialog>
  );
}
