// Placeholder until the screens are committed; the owner replaces this whole file.
import type { Group } from "../../lib/types";

export interface GroupSidebarProps {
  groups: Group[];
  selectedGroupId: string;
  onSelectGroup: (id: string) => void;
  onAddGroup: (name: string) => void;
  onRenameGroup: (id: string, name: string) => void;
  onDeleteGroup: (id: string) => void;
  readOnly?: boolean;
}

export function GroupSidebar(_props: GroupSidebarProps) {
  return <aside data-placeholder="GroupSidebar" />;
}
