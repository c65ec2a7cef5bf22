// Placeholder until the screens are committed; the owner replaces this whole file.
import type { AppSettings } from "../../lib/types";

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  settings: AppSettings;
  onSettingsChange: (settings: AppSettings) => void;
}

export function SettingsDialog(_props: SettingsDialogProps) {
  return null;
}
