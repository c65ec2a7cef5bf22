// Changes the master password; the vault stays unlocked under the new one.
import { KeyRoundIcon } from "lucide-react";
import { useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { BusyDialogFooter } from "../../components/BusyDialogFooter";
import { PasswordField } from "../../components/PasswordField";
import { useBusyAction } from "../../hooks/useBusyAction";
import { nativeApi } from "../../lib/nativeApi";
import { newPasswordProblem } from "../../lib/passwordChecks";

export interface ChangePasswordDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // Where the focus goes back when the dialog closes (it has no trigger of its own).
  returnFocusTo?: RefObject<HTMLElement | null>;
}

export function ChangePasswordDialog({ open, onOpenChange, returnFocusTo }: ChangePasswordDialogProps) {
  const { t } = useTranslation();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy, run, onSubmit } = useBusyAction();

  // No length rule for the current password; the new one may equal it.
  const problem = () => (current === "" ? "auth.passwordRequired" : newPasswordProblem(next, confirmation));

  const change = () =>
    run(async () => {
      await nativeApi.changeMasterPassword(current, next);
      toast.success(t("settings.passwordChangedSuccess"));
      setCurrent("");
      setNext("");
      setConfirmation("");
      onOpenChange(false);
    });

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="sm:max-w-md"
        onCloseAutoFocus={(event) => {
          if (returnFocusTo?.current) {
            event.preventDefault();
            returnFocusTo.current.focus();
          }
        }}
      >
        <DialogHeader>
          <DialogTitle>{t("settings.changePassword")}</DialogTitle>
          <DialogDescription>{t("settings.changePassword")}</DialogDescription>
        </DialogHeader>
        <form onSubmit={onSubmit(problem, change)} className="space-y-4">
          <PasswordField
            id="curr-pwd"
            label={t("settings.currentPassword")}
            value={current}
            onChange={setCurrent}
            disabled={busy}
            autoFocus
          />
          <PasswordField id="new-pwd" label={t("settings.newPassword")} value={next} onChange={setNext} disabled={busy} />
          <PasswordField
            id="new-pwd-confirm"
            label={t("settings.confirmNewPassword")}
            value={confirmation}
            onChange={setConfirmation}
            disabled={busy}
          />
          <BusyDialogFooter
            busy={busy}
            label={t("settings.changePasswordButton")}
            icon={KeyRoundIcon}
            onCancel={() => onOpenChange(false)}
          />
        </form>
      </DialogContent>
    </Dialog>
  );
}
