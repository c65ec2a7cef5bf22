// Which rows a search query lets through: any non-empty cell, password cells included,
// containing the lowered query as typed.
import type { Row } from "../../lib/types";

// Rows are never changed in place, so a row's lowered values can be kept beside it.
const loweredByRow = new WeakMap<Row, string[]>();

function loweredValues(row: Row): string[] {
  let values = loweredByRow.get(row);
  if (values === undefined) {
    values = [];
    for (const value of Object.values(row.cells ?? {})) {
      if (typeof value === "string" && value !== "") {
        values.push(value.toLowerCase());
      }
    }
    loweredByRow.set(row, values);
  }
  return values;
}

export function filterRows(rows: Row[], query: string): Row[] {
  // Trimmed only to decide whether there is a query at all.
  if (query.trim() === "") {
    return rows;
  }
  const lowered = query.toLowerCase();
  return rows.filter((row) => loweredValues(row).some((value) => value.includes(lowered)));
}
