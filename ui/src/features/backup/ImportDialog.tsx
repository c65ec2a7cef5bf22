// Placeholder until the screens are committed; the owner replaces this whole file.
import type { Group } from "../../lib/types";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onImportSuccess: (groups: Group[]) => void;
}

export function ImportDialog(_props: ImportDialogProps) {
  return null;
}
