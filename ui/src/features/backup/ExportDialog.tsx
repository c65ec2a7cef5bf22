// Placeholder until the screens are committed; the owner replaces this whole file.
export interface ExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function ExportDialog(_props: ExportDialogProps) {
  return null;
}
