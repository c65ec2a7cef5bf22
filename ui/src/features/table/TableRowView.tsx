// One row of the table: its move and delete buttons and one editable cell per column.
import { ChevronDownIcon, ChevronUpIcon, Trash2Icon } from "lucide-react";
import { memo, type Ref } from "react";
import { TableCell, TableRow } from "../../components/ui/table";
import type { Column, Row } from "../../lib/types";
import { cellText } from "./cells";
import type { CellTexts } from "./cellTexts";
import { EditableCell } from "./EditableCell";

export interface RowActions {
  moveUp: (rowId: string) => void;
  moveDown: (rowId: string) => void;
  remove: (rowId: string) => void;
  editCell: (rowId: string, columnId: string, text: string) => void;
}

interface TableRowViewProps {
  row: Row;
  columns: Column[];
  isFirst: boolean;
  isLast: boolean;
  actions: RowActions;
  readOnly: boolean;
  texts: CellTexts;
  rowRef?: Ref<HTMLTableRowElement>;
}

const rowButton =
  "inline-flex size-6 items-center justify-center rounded-sm opacity-40 group-hover/row:opacity-100 hover:bg-accent disabled:pointer-events-none disabled:opacity-20 [&_svg]:size-3.5";

// Drawn again only when its own row, the columns or its place at either end change.
export const TableRowView = memo(function TableRowView({
  row,
  columns,
  isFirst,
  isLast,
  actions,
  readOnly,
  texts,
  rowRef,
}: TableRowViewProps) {
  return (
    <TableRow ref={rowRef} className="group/row">
      <TableCell className="w-16 px-1 text-center">
        <div className="flex items-center justify-center gap-0.5">
          <button
            type="button"
            className={rowButton}
            title={texts.moveUp}
            aria-label={texts.moveUp}
            disabled={readOnly || isFirst}
            onClick={() => actions.moveUp(row.id)}
          >
            <ChevronUpIcon aria-hidden="true" />
          </button>
          <button
            type="button"
            className={rowButton}
            title={texts.moveDown}
            aria-label={texts.moveDown}
            disabled={readOnly || isLast}
            onClick={() => actions.moveDown(row.id)}
          >
            <ChevronDownIcon aria-hidden="true" />
          </button>
          <button
            type="button"
            className={`${rowButton} hover:text-destructive`}
            title={texts.deleteRow}
            aria-label={texts.deleteRow}
            disabled={readOnly}
            onClick={() => actions.remove(row.id)}
          >
            <Trash2Icon aria-hidden="true" />
          </button>
        </div>
      </TableCell>
      {columns.map((column) => (
        <TableCell key={column.id} className="min-w-44 p-3">
          <EditableCell
            value={cellText(row.cells, column.id)}
            isPassword={column.isPassword ?? false}
            readOnly={readOnly}
            texts={texts}
            onSave={(text) => actions.editCell(row.id, column.id, text)}
          />
        </TableCell>
      ))}
    </TableRow>
  );
});
