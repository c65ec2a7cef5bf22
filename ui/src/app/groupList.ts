// The group operations of the main view: each returns the new list to show and save.
import type { Group } from "../lib/types";

export function newGroupId(): string {
  return `grp-${Date.now()}-${Math.random().toString(36).substring(2, 7)}`;
}

export function makeGroup(name: string, firstColumnName: string, secondColumnName: string): Group {
  const id = newGroupId();
  return {
    id,
    name,
    columns: [
      { id: `col-${Date.now()}-1`, name: firstColumnName, isPassword: false },
      { id: `col-${Date.now()}-2`, name: secondColumnName, isPassword: false },
    ],
    rows: [],
  };
}

export function renameGroup(groups: Group[], id: string, name: string): Group[] {
  return groups.map((group) => (group.id === id ? { ...group, name } : group));
}

export function deleteGroup(groups: Group[], id: string): Group[] {
  return groups.filter((group) => group.id !== id);
}

export function replaceGroup(groups: Group[], updated: Group): Group[] {
  return groups.map((group) => (group.id === updated.id ? updated : group));
}

// After a delete: the first group left when the selected one went, else unchanged.
export function selectionAfterDelete(remaining: Group[], deletedId: string, selectedId: string): string {
  if (deletedId !== selectedId) {
    return selectedId;
  }
  return remaining[0]?.id ?? "";
}

// After a read: keep a selection that is still in the list, else the first group.
export function selectionAfterRead(groups: Group[], selectedId: string): string {
  if (groups.length === 0) {
    return selectedId;
  }
  return groups.some((group) => group.id === selectedId) ? selectedId : groups[0].id;
}

export function shownGroup(groups: Group[], selectedId: string): Group | undefined {
  return groups.find((group) => group.id === selectedId) ?? groups[0];
}
