// Placeholder until the screens are committed; the owner replaces this whole file.
import type { Group } from "../../lib/types";

export interface TableEditorProps {
  group: Group;
  onUpdateGroup: (group: Group) => void;
  readOnly?: boolean;
}

export function TableEditor(_props: TableEditorProps) {
  return <section data-placeholder="TableEditor" />;
}
