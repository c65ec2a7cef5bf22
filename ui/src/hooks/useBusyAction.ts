// The busy flag of a form that calls the native side: one call at a time, a failure shown as a toast.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessage } from "../lib/errorMessage";

export interface BusyAction {
  busy: boolean;
  // Runs the action with the busy flag set; a failure goes to onError, by default its text as a toast.
  run: (action: () => Promise<void>, onError?: (error: unknown) => void) => Promise<void>;
  // A form's submit handler: does nothing while busy, shows the first problem (a text key), else goes on.
  onSubmit: (problem: () => string | null, proceed: () => unknown) => (event: FormEvent) => void;
}

const showError = (error: unknown) => {
  toast.error(errorMessage(error));
};

export function useBusyAction(): BusyAction {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);

  const run = async (action: () => Promise<void>, onError: (error: unknown) => void = showError) => {
    setBusy(true);
    try {
      await action();
    } catch (error) {
      onError(error);
    } finally {
      setBusy(false);
    }
  };

  const onSubmit = (problem: () => string | null, proceed: () => unknown) => (event: FormEvent) => {
    event.preventDefault();
    if (busy) {
      return;
    }
    const key = problem();
    if (key !== null) {
      toast.error(t(key));
      return;
    }
    void proceed();
  };

  return { busy, run, onSubmit };
}
