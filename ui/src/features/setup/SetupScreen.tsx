// The first-start screen: set a master password, or restore a backup whose password
// becomes the master password. Always open; nothing closes it but success.
import { FileUpIcon, KeyRoundIcon, LockIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { fixedTexts } from "../../i18n/fixedTexts";
import { nativeApi } from "../../lib/nativeApi";
import { BackupFileField } from "../../components/BackupFileField";
import { BusyLabel } from "../../components/BusyLabel";
import { PasswordField } from "../../components/PasswordField";
import { useBackupFile } from "../../hooks/useBackupFile";
import { useBusyAction } from "../../hooks/useBusyAction";
import { newPasswordProblem, restoreProblem } from "../../lib/passwordChecks";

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
  const { busy, run, onSubmit } = useBusyAction();
  const file = useBackupFile();
  const passwordInput = useRef<HTMLInputElement>(null);
  const backupPasswordInput = useRef<HTMLInputElement>(null);

  // Switching modes removes the focused button and the dialog would keep the focus on
  // itself, so each mode's first field is focused explicitly.
  useEffect(() => {
    (mode === "restore" ? backupPasswordInput : passwordInput).current?.focus();
  }, [mode]);

  const setMasterPassword = () =>
    run(async () => {
      await nativeApi.setMasterPassword(password);
      toast.success(t("common.success"));
      onSuccess();
    });

  // Started while the file is still read, the restore waits for its text, and checks it then.
  const restore = () =>
    run(async () => {
      const content = await file.latest();
      if (content === null) {
        return;
      }
      const problem = restoreProblem(content, backupPassword);
      if (problem !== null) {
        toast.error(t(problem));
        return;
      }
      await nativeApi.importData(backupPassword, content);
      toast.success(t("backup.importSuccess"));
      onSuccess();
    });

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
          <form data-testid="setup-password-form" onSubmit={onSubmit(() => newPasswordProblem(password, confirmation), setMasterPassword)} className="space-y-4">
            <PasswordField
              inputRef={passwordInput}
              id="setup-password"
              testId="setup-password-input"
              label={t("auth.passwordLabel")}
              placeholder={t("auth.passwordPlaceholder")}
              value={password}
              onChange={setPassword}
              disabled={busy}
            />
            <PasswordField
              id="setup-confirm-password"
              testId="setup-confirm-password-input"
              label={t("auth.confirmPasswordLabel")}
              placeholder={t("auth.confirmPasswordPlaceholder")}
              value={confirmation}
              onChange={setConfirmation}
              disabled={busy}
            />
            <Button type="submit" data-testid="setup-submit-button" className="w-full" disabled={busy}>
              <BusyLabel busy={busy} label={t("auth.setPasswordButton")} icon={KeyRoundIcon} />
            </Button>
            <div className="relative flex items-center py-1">
              <div className="h-px flex-1 bg-border" />
              <span className="bg-background px-2 text-sm text-muted-foreground">{fixedTexts.setupSeparator}</span>
              <div className="h-px flex-1 bg-border" />
            </div>
            <Button type="button" variant="outline" className="w-full" disabled={busy} onClick={() => setMode("restore")}>
              <FileUpIcon aria-hidden="true" />
              {t("auth.importBackupButton")}
            </Button>
          </form>
        ) : (
          <form onSubmit={onSubmit(() => (file.reading ? null : restoreProblem(file.content, backupPassword)), restore)} className="space-y-4">
            <BackupFileField file={file} disabled={busy} />
            <PasswordField
              inputRef={backupPasswordInput}
              id="import-pwd"
              label={t("backup.importPasswordPlaceholder")}
              value={backupPassword}
              onChange={setBackupPassword}
              disabled={busy}
            />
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
                <BusyLabel busy={busy} label={t("backup.importButton")} />
              </Button>
            </div>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}
