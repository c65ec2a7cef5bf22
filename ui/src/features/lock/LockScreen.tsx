// Placeholder until the screens are committed; the owner replaces this whole file.
export interface LockScreenProps {
  onUnlock: () => void;
}

export function LockScreen(_props: LockScreenProps) {
  return <div data-placeholder="LockScreen" />;
}
