// The footer of a dialog form that calls the native side: cancel, and a submit that shows it is busy.
import type { ComponentProps } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/button";
import { DialogFooter } from "./ui/dialog";
import { BusyLabel, type BusyLabelProps } from "./BusyLabel";

export interface BusyDialogFooterProps extends BusyLabelProps {
  onCancel: () => void;
  variant?: ComponentProps<typeof Button>["variant"];
}

export function BusyDialogFooter({ busy, label, icon, onCancel, variant }: BusyDialogFooterProps) {
  const { t } = useTranslation();
  return (
    <DialogFooter>
      <Button type="button" variant="outline" disabled={busy} onClick={onCancel}>
        {t("common.cancel")}
      </Button>
      <Button type="submit" variant={variant} disabled={busy}>
        <BusyLabel busy={busy} label={label} icon={icon} />
      </Button>
    </DialogFooter>
  );
}
