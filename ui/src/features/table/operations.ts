// The table's edits: each builds a new group from the given one and never changes it.
import type { Column, Group, Row } from "../../lib/types";
import { hasCell, withCell, withoutCell } from "./cells";

export function addColumn(group: Group, column: Column): Group {
  return { ...group, columns: [...group.columns, column] };
}

export function deleteColumn(group: Group, columnId: string): Group {
  if (!group.columns.some((column) => column.id === columnId)) {
    return group;
  }
  return {
    ...group,
    columns: group.columns.filter((column) => column.id !== columnId),
    rows: group.rows.map((row) => {
      if (!hasCell(row.cells, columnId)) {
        return row;
      }
      return { ...row, cells: withoutCell(row.cells, columnId) };
    }),
  };
}

function swapped<T>(items: T[], index: number, target: number): T[] | null {
  if (index < 0 || target < 0 || target >= items.length) {
    return null;
  }
  const next = [...items];
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

// delta is -1 (left) or +1 (right); positions are those of the whole list.
export function moveColumn(group: Group, columnId: string, delta: -1 | 1): Group {
  const index = group.columns.findIndex((column) => column.id === columnId);
  const columns = swapped(group.columns, index, index + delta);
  return columns === null ? group : { ...group, columns };
}

export function addRow(group: Group, row: Row): Group {
  return { ...group, rows: [...group.rows, row] };
}

export function deleteRow(group: Group, rowId: string): Group {
  if (!group.rows.some((row) => row.id === rowId)) {
    return group;
  }
  return { ...group, rows: group.rows.filter((row) => row.id !== rowId) };
}

// Positions are sought in all rows, so a search may hide the neighbour moved past.
export function moveRow(group: Group, rowId: string, delta: -1 | 1): Group {
  const index = group.rows.findIndex((row) => row.id === rowId);
  const rows = swapped(group.rows, index, index + delta);
  return rows === null ? group : { ...group, rows };
}

export function editCell(group: Group, rowId: string, columnId: string, text: string): Group {
  const index = group.rows.findIndex((row) => row.id === rowId);
  if (index < 0) {
    return group;
  }
  const rows = [...group.rows];
  rows[index] = { ...rows[index], cells: withCell(rows[index].cells, columnId, text) };
  return { ...group, rows };
}
