// What a submit button shows: the loading text while busy, else its icon and label.
import type { LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";

export interface BusyLabelProps {
  busy: boolean;
  label: string;
  icon?: LucideIcon;
}

export function BusyLabel({ busy, label, icon: Icon }: BusyLabelProps) {
  const { t } = useTranslation();
  if (busy) {
    return t("common.loading");
  }
  if (Icon === undefined) {
    return label;
  }
  return (
    <>
      <Icon aria-hidden="true" />
      {label}
    </>
  );
}
