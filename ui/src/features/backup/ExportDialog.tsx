// Seals the whole vault under a backup password of its own and offers it as a download; done
// only once the shell says the file is written.
import { DownloadIcon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { BusyDialogFooter } from "../../components/BusyDialogFooter";
import { PasswordField } from "../../components/PasswordField";
import { useBusyAction } from "../../hooks/useBusyAction";
import { nativeApi } from "../../lib/nativeApi";
import { backupFileName } from "./backupTexts";
import { saveDownload } from "./download";

export interface ExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function ExportDialog({ open, onOpenChange }: ExportDialogProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy, run, onSubmit } = useBusyAction();

  const problem = () => {
    if (password === "") {
      return "auth.passwordRequired";
    }
    return password !== confirmation ? "auth.passwordMismatch" : null;
  };

  const exportBackup = () =>
    run(async () => {
      const backup = await nativeApi.exportData(password);
      const outcome = await saveDownload(backup, backupFileName(new Date()));
      if (!outcome.saved) {
        const reason = "timedOut" in outcome ? t("backup.downloadTimedOut") : outcome.reason;
        toast.error(t("backup.exportNotSaved", { folder: outcome.folder, reason }));
        return;
      }
      toast.success(t("backup.exportSuccess"), { description: outcome.path });
      setPassword("");
      setConfirmation("");
      onOpenChange(false);
    });

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{t("backup.exportTitle")}</DialogTitle>
          <DialogDescription>{t("backup.exportDescription")}</DialogDescription>
        </DialogHeader>
        <form onSubmit={onSubmit(problem, exportBackup)} className="space-y-4">
          <PasswordField
            id="export-pwd"
            label={t("backup.exportPasswordPlaceholder")}
            value={password}
            onChange={setPassword}
            disabled={busy}
            autoFocus
          />
          <PasswordField
            id="export-confirm-pwd"
            label={t("backup.exportConfirmPasswordPlaceholder")}
            value={confirmation}
            onChange={setConfirmation}
            disabled={busy}
          />
          <BusyDialogFooter
            busy={busy}
            label={t("backup.exportButton")}
            icon={DownloadIcon}
            onCancel={() => onOpenChange(false)}
          />
        </form>
      </DialogContent>
    </Dialog>
  );
}
