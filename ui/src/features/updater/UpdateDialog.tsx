// Placeholder until the screens are committed; the owner replaces this whole file.
import type { UpdateOffer } from "./types";

export interface UpdateDialogProps {
  open: boolean;
  update: UpdateOffer | null;
  onClose: () => void;
}

export function UpdateDialog(_props: UpdateDialogProps) {
  return null;
}
