// A row's cells, keyed by column id. An id is any text, also the name of an
// Object.prototype member ("__proto__", "constructor"), so only own keys are cells.
import type { Row } from "../../lib/types";

type Cells = Row["cells"];

export function hasCell(cells: Cells, columnId: string): boolean {
  return Object.hasOwn(cells, columnId);
}

// A cell never written reads as the empty text.
export function cellText(cells: Cells, columnId: string): string {
  return hasCell(cells, columnId) ? cells[columnId] : "";
}

export function withCell(cells: Cells, columnId: string, text: string): Cells {
  // Spread and a computed key both define own data properties; an assignment to
  // "__proto__" would change the prototype instead and drop the cell.
  return { ...cells, [columnId]: text };
}

export function withoutCell(cells: Cells, columnId: string): Cells {
  const next = { ...cells };
  delete next[columnId];
  return next;
}
