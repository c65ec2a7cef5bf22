// Changes the master password; the vault stays unlocked under the new one.
import { KeyRoundIcon } from "lucide-react";
import { useState, type FormEvent, type RefObject } from "react";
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
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    // No length rule for the current password; the new one may equal it.
    const problem = current === "" ? "auth.passwordRequired" : newPasswordProblem(next, confirmation);
    if (problem !== null) {
      toast.error(t(problem));
      return;
    }
    setBusy(true);
    try {
      await nativeApi.changeMasterPassword(current, next);
      toast.success(t("settings.passwordChangedSuccess"));
      setCurrent("");
      setNext("");
      setConfirmation("");
      onOpenChange(false);
    } catch (error) {
      toast.error(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };

  const field = (id: string, key: string, value: string, change: (value: string) => void, autoFocus = false) => (
    <div className="space-y-2">
      <Label htmlFor={id}>{t(key)}</Label>
      <Input
        id={id}
        type="password"
        value={value}
        placeholder={t(key)}
        disabled={busy}
        autoFocus={autoFocus}
        onChange={(event) => change(event.target.value)}
      />
    </div>
  );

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
        <form onSubmit={(event) => void submit(event)} className="space-y-4">
          {field("curr-pwd", "settings.currentPassword", current, setCurrent, true)}
          {field("new-pwd", "settings.newPassword", next, setNext)}
          {field("new-pwd-confirm", "settings.confirmNewPassword", confirmation, setConfirmation)}
          <DialogFooter>
            <Button type="button" variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? (
                t("common.loading")
              ) : (
                <>
                  <KeyRoundIcon aria-hidden="true" />
                  {t("settings.changePasswordButton")}
                </>
              )}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
