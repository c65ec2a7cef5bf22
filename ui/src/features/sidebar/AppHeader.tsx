// Placeholder until the screens are committed; the owner replaces this whole file.
export interface AppHeaderProps {
  onLock: () => void;
  onOpenSettings: () => void;
  onOpenExport: () => void;
  onOpenImport: () => void;
}

export function AppHeader(_props: AppHeaderProps) {
  return <header data-placeholder="AppHeader" />;
}
