// Replaces the whole vault with a backup's groups, after an explicit confirmation.
import { UploadIcon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { errorMessage } from "../../lib/errorMessage";
import { nativeApi } from "../../lib/nativeApi";
import type { Group } from "../../lib/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { BackupFileField } from "../../components/BackupFileField";
import { BusyDialogFooter } from "../../components/BusyDialogFooter";
import { PasswordField } from "../../components/PasswordField";
import { sessionInvalidText } from "../../lib/sessionTexts";
import { useBackupFile } from "../../hooks/useBackupFile";
import { useBusyAction } from "../../hooks/useBusyAction";
import { restoreProblem } from "../../lib/passwordChecks";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onImportSuccess: (groups: Group[]) => void;
  // The native side ended the session instead of restoring: the page shows its lock screen.
  onSessionLost?: () => void;
}

export function ImportDialog({ open, onOpenChange, onImportSuccess, onSessionLost }: ImportDialogProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirming, setConfirming] = useState(false);
  const file = useBackupFile();
  const { busy, run, onSubmit } = useBusyAction();

  // Submitted while the file is still read, the import waits for its text, and checks it then.
  const confirmWhenRead = () =>
    run(async () => {
      const content = await file.latest();
      if (content === null) {
        return;
      }
      const problem = restoreProblem(content, password);
      if (problem !== null) {
        toast.error(t(problem));
        return;
      }
      setConfirming(true);
    });

  const askConfirmation = () => (file.reading ? confirmWhenRead() : setConfirming(true));

  const runImport = () =>
    run(
      async () => {
        const content = await file.latest();
        if (content === null) {
          return;
        }
        const groups = await nativeApi.importData(password, content);
        toast.success(t("backup.importSuccess"));
        onImportSuccess(groups);
        setPassword("");
        file.clear();
        onOpenChange(false);
      },
      (error) => {
        const text = errorMessage(error);
        if (text !== sessionInvalidText) {
          toast.error(text);
          return;
        }
        toast.error(t("backup.importLockedError"));
        onSessionLost?.();
      },
    );

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{t("backup.importTitle")}</DialogTitle>
          <DialogDescription>{t("backup.importDescription")}</DialogDescription>
        </DialogHeader>
        <form onSubmit={onSubmit(() => (file.reading ? null : restoreProblem(file.content, password)), askConfirmation)} className="space-y-4">
          <div role="note" className="rounded-md bg-amber-500/10 p-3 text-sm text-amber-700 dark:text-amber-400">
            {t("backup.importWarning")}
          </div>
          <BackupFileField file={file} disabled={busy} />
          <PasswordField
            id="import-pwd-input"
            label={t("backup.importPasswordPlaceholder")}
            value={password}
            onChange={setPassword}
            disabled={busy}
          />
          <BusyDialogFooter
            busy={busy}
            label={t("backup.importButton")}
            icon={UploadIcon}
            variant="destructive"
            onCancel={() => onOpenChange(false)}
          />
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
