// The first-start screen: set a master password, or restore a backup whose password
// becomes the master password. Always open; nothing closes it but success.
import { FileUpIcon, KeyRoundIcon, LockIcon } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { fixedTexts } from "../../i18n/fixedTexts";
import { errorMessage } from "../../lib/errorMessage";
import { nativeApi } from "../../lib/nativeApi";
import { BackupFileField } from "../../components/BackupFileField";
import { useBackupFile } from "../../hooks/useBackupFile";
import { newPasswordProblem } from "../../lib/passwordChecks";

export interface SetupScreenProps {
  open: boolean;
  onSuccess: () => void;
}

type Mode = "set-password" | "restore";

export function SetupScreen({ open, onSuccess }: SetupScreenProps) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<Mode>("set-password");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [backupPassword, setBackupPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const file = useBackupFile();
  const passwordInput = useRef<HTMLInputElement>(null);
  const backupPasswordInput = useRef<HTMLInputElement>(null);

  // Switching modes removes the focused button and the dialog would keep the focus on
  // itself, so each mode's first field is focused explicitly.
  useEffect(() => {
    (mode === "restore" ? backupPasswordInput : passwordInput).current?.focus();
  }, [mode]);

  const setMasterPassword = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    const problem = newPasswordProblem(password, confirmation);
    if (problem !== null) {
      toast.error(t(problem));
      return;
    }
    setBusy(true);
    try {
      await nativeApi.setMasterPassword(password);
      toast.success(t("common.success"));
      onSuccess();
    } catch (error) {
      toast.error(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };

  const restore = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    if (file.content === "") {
      toast.error(t("backup.selectFile"));
      return;
    }
    if (backupPassword === "") {
      toast.error(t("auth.passwordRequired"));
      return;
    }
    setBusy(true);
    try {
      await nativeApi.importData(backupPassword, file.content);
      toast.success(t("backup.importSuccess"));
      onSuccess();
    } catch (error) {
      toast.error(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open}>
      <DialogContent className="sm:max-w-md" showCloseButton={false}>
        <DialogHeader className="items-center text-center sm:text-center">
          <div className="flex size-12 items-center justify-center rounded-full bg-primary/10">
            <LockIcon className="size-6 text-primary" aria-hidden="true" />
          </div>
          <DialogTitle className="text-lg font-bold">{t("auth.setupTitle")}</DialogTitle>
          <DialogDescription>{t("auth.setupDescription")}</DialogDescription>
        </DialogHeader>

        {mode === "set-password" ? (
          <form data-testid="setup-password-form" onSubmit={(event) => void setMasterPassword(event)} className="space-y-4">
            <div className="space-y-2">
              <Label htmlFor="setup-password">{t("auth.passwordLabel")}</Label>
              <Input
                ref={passwordInput}
                id="setup-password"
                data-testid="setup-password-input"
                type="password"
                value={password}
                placeholder={t("auth.passwordPlaceholder")}
                disabled={busy}
                onChange={(event) => setPassword(event.target.value)}
              />
            </div>
            <div className="space-y-2">
              <Label htmlFor="setup-confirm-password">{t("auth.confirmPasswordLabel")}</Label>
              <Input
                id="setup-confirm-password"
                data-testid="setup-confirm-password-input"
                type="password"
                value={confirmation}
                placeholder={t("auth.confirmPasswordPlaceholder")}
                disabled={busy}
                onChange={(event) => setConfirmation(event.target.value)}
              />
            </div>
            <Button type="submit" data-testid="setup-submit-button" className="w-full" disabled={busy}>
              {busy ? (
                t("common.loading")
              ) : (
                <>
                  <KeyRoundIcon aria-hidden="true" />
                  {t("auth.setPasswordButton")}
                </>
              )}
            </Button>
            <div className="relative flex items-center py-1">
              <div className="h-px flex-1 bg-border" />
              <span className="bg-background px-2 text-xs text-muted-foreground">{fixedTexts.setupSeparator}</span>
              <div className="h-px flex-1 bg-border" />
            </div>
            <Button type="button" variant="outline" className="w-full" disabled={busy} onClick={() => setMode("restore")}>
              <FileUpIcon aria-hidden="true" />
              {t("auth.importBackupButton")}
            </Button>
          </form>
        ) : (
          <form onSubmit={(event) => void restore(event)} className="space-y-4">
            <BackupFileField file={file} disabled={busy} />
            <div className="space-y-2">
              <Label htmlFor="import-pwd">{t("backup.importPasswordPlaceholder")}</Label>
              <Input
                ref={backupPasswordInput}
                id="import-pwd"
                type="password"
                value={backupPassword}
                placeholder={t("backup.importPasswordPlaceholder")}
                disabled={busy}
                onChange={(event) => setBackupPassword(event.target.value)}
              />
            </div>
            <div className="flex gap-2">
              <Button
                type="button"
                variant="outline"
                className="flex-1"
                disabled={busy}
                onClick={() => setMode("set-password")}
              >
                {t("common.cancel")}
              </Button>
              <Button type="submit" className="flex-1" disabled={busy}>
                {busy ? t("common.loading") : t("backup.importButton")}
              </Button>
            </div>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}
