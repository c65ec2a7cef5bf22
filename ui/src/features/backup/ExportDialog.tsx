// Seals the whole vault under a backup password of its own and offers it as a download.
import { DownloadIcon } from "lucide-react";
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
import { backupFileName } from "./backupTexts";
import { offerDownload } from "./download";

export interface ExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function ExportDialog({ open, onOpenChange }: ExportDialogProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    if (password === "") {
      toast.error(t("auth.passwordRequired"));
      return;
    }
    if (password !== confirmation) {
      toast.error(t("auth.passwordMismatch"));
      return;
    }
    setBusy(true);
    try {
      const backup = await nativeApi.exportData(password);
      offerDownload(backup, backupFileName(new Date()));
      toast.success(t("backup.exportSuccess"));
      setPassword("");
      setConfirmation("");
      onOpenChange(false);
    } catch (error) {
      toast.error(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{t("backup.exportTitle")}</DialogTitle>
          <DialogDescription>{t("backup.exportDescription")}</DialogDescription>
        </DialogHeader>
        <form onSubmit={(event) => void submit(event)} className="space-y-4">
          <div className="space-y-2">
            <Label htmlFor="export-pwd">{t("backup.exportPasswordPlaceholder")}</Label>
            <Input
              id="export-pwd"
              type="password"
              value={password}
              placeholder={t("backup.exportPasswordPlaceholder")}
              disabled={busy}
              autoFocus
              onChange={(event) => setPassword(event.target.value)}
            />
          </div>
          <div className="space-y-2">
            <Label htmlFor="export-confirm-pwd">{t("backup.exportConfirmPasswordPlaceholder")}</Label>
            <Input
              id="export-confirm-pwd"
              type="password"
              value={confirmation}
              placeholder={t("backup.exportConfirmPasswordPlaceholder")}
              disabled={busy}
              onChange={(event) => setConfirmation(event.target.value)}
            />
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? (
                t("common.loading")
              ) : (
                <>
                  <DownloadIcon aria-hidden="true" />
                  {t("backup.exportButton")}
                </>
              )}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
