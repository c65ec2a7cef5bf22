// Placeholder until the screens are committed; the owner replaces this whole file.
export interface SetupScreenProps {
  open: boolean;
  onSuccess: () => void;
}

export function SetupScreen(_props: SetupScreenProps) {
  return <div data-placeholder="SetupScreen" />;
}
