// The screen of a locked vault: the master password opens it. No limit on attempts.
import { LockIcon, LockOpenIcon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { BusyLabel } from "../../components/BusyLabel";
import { useBusyAction } from "../../hooks/useBusyAction";
import { nativeApi } from "../../lib/nativeApi";

export interface LockScreenProps {
  onUnlock: () => void;
}

export function LockScreen({ onUnlock }: LockScreenProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const { busy, run, onSubmit } = useBusyAction();

  const unlock = () =>
    run(async () => {
      if (await nativeApi.verifyMasterPassword(password)) {
        onUnlock();
      } else {
        toast.error(t("auth.passwordInvalid"));
      }
    });

  return (
    <div data-testid="auth-screen" className="flex min-h-screen items-center justify-center bg-background p-4">
      <div className="w-full max-w-sm space-y-6 rounded-lg border bg-card p-8 text-center shadow-lg">
        <div className="mx-auto flex size-14 items-center justify-center rounded-full bg-primary/10">
          <LockIcon className="size-7 text-primary" aria-hidden="true" />
        </div>
        <div className="space-y-2">
          <h1 className="text-xl font-bold">{t("auth.lockScreenTitle")}</h1>
          <p className="text-sm text-muted-foreground">{t("auth.lockScreenDescription")}</p>
        </div>
        <form onSubmit={onSubmit(() => (password === "" ? "auth.passwordRequired" : null), unlock)} className="space-y-4">
          <Input
            data-testid="auth-password-input"
            type="password"
            value={password}
            placeholder={t("auth.passwordPlaceholder")}
            aria-label={t("auth.passwordPlaceholder")}
            className="h-10 text-center"
            disabled={busy}
            autoFocus
            onChange={(event) => setPassword(event.target.value)}
          />
          <Button type="submit" data-testid="auth-unlock-button" className="h-10 w-full" disabled={busy}>
            <BusyLabel busy={busy} label={t("auth.unlockButton")} icon={LockOpenIcon} />
          </Button>
        </form>
      </div>
    </div>
  );
}
