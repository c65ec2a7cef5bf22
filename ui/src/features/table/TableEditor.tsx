// The working area of the main view: one group as a table with search, copy, edit and
// the column and row operations. Every change goes out as a new group.
import { Columns2Icon, PlusIcon, SearchIcon } from "lucide-react";
import { Fragment, useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../components/ui/table";
import { fixedTexts } from "../../i18n/fixedTexts";
import type { Group } from "../../lib/types";
import { AddColumnDialog } from "./AddColumnDialog";
import { cellTexts } from "./cellTexts";
import { ColumnHeader } from "./ColumnHeader";
import { newId } from "./newId";
import { addColumn, addRow, deleteColumn, deleteRow, editCell, moveColumn, moveRow } from "./operations";
import { filterRows } from "./search";
import { TableRowView, type RowActions } from "./TableRowView";
import { useRowWindow } from "./useRowWindow";

export interface TableEditorProps {
  group: Group;
  onUpdateGroup: (group: Group) => void;
  readOnly?: boolean;
}

export function TableEditor({ group, onUpdateGroup, readOnly = false }: TableEditorProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [addColumnOpen, setAddColumnOpen] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);

  // The callbacks read the latest group through a ref so that they, and with them the
  // memoised rows, stay the same from one change to the next.
  const latest = useRef({ group, onUpdateGroup, readOnly });
  latest.current = { group, onUpdateGroup, readOnly };

  const apply = useCallback((change: (current: Group) => Group) => {
    const { group: current, onUpdateGroup: update, readOnly: locked } = latest.current;
    if (locked) {
      return;
    }
    const next = change(current);
    if (next === current) {
      return;
    }
    latest.current = { ...latest.current, group: next };
    update(next);
  }, []);

  const rowActions = useMemo<RowActions>(
    () => ({
      moveUp: (rowId) => apply((current) => moveRow(current, rowId, -1)),
      moveDown: (rowId) => apply((current) => moveRow(current, rowId, 1)),
      remove: (rowId) => apply((current) => deleteRow(current, rowId)),
      editCell: (rowId, columnId, text) => apply((current) => editCell(current, rowId, columnId, text)),
    }),
    [apply],
  );

  const onAddRow = () => apply((current) => addRow(current, { id: newId(), cells: {} }));
  const onAddColumn = (name: string, isPassword: boolean) =>
    apply((current) => addColumn(current, { id: newId(), name, isPassword }));

  const texts = useMemo(() => cellTexts(t), [t]);
  const filtered = useMemo(() => filterRows(group.rows, query), [group.rows, query]);
  const { start, end, spaceBefore, spaceAfter, measureRow } = useRowWindow(filtered.length, scroller);

  const firstRowId = group.rows[0]?.id;
  const lastRowId = group.rows[group.rows.length - 1]?.id;
  const spanned = group.columns.length + 1;

  const openAddColumn = () => setAddColumnOpen(true);

  return (
    <section className="flex h-[calc(100vh-3.5rem)] min-w-0 flex-1 flex-col overflow-hidden">
      <div className="flex h-14 shrink-0 items-center justify-between gap-4 border-b bg-card/40 px-4">
        <div className="flex min-w-0 items-baseline gap-2">
          <h2 className="max-w-80 truncate text-lg font-bold">{group.name}</h2>
          <span className="shrink-0 font-mono text-sm text-muted-foreground">
            {fixedTexts.recordCount(group.rows.length)}
          </span>
        </div>
        <div className="flex max-w-md flex-1 items-center justify-end gap-2">
          <div className="relative max-w-80 flex-1">
            <SearchIcon
              className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground"
              aria-hidden="true"
            />
            <Input
              type="search"
              value={query}
              placeholder={t("table.searchPlaceholder")}
              aria-label={t("table.searchPlaceholder")}
              onChange={(event) => setQuery(event.target.value)}
              className="h-8 pl-8 text-sm md:text-sm"
            />
          </div>
          <Button variant="outline" size="sm" onClick={openAddColumn} disabled={readOnly}>
            <Columns2Icon aria-hidden="true" />
            {t("table.addColumn")}
          </Button>
          <Button size="sm" onClick={onAddRow} disabled={readOnly}>
            <PlusIcon aria-hidden="true" />
            {t("table.addRow")}
          </Button>
        </div>
      </div>

      <div ref={scroller} className="min-h-0 flex-1 overflow-auto [&>[data-slot=table-container]]:overflow-visible">
        {group.columns.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-4 p-8">
            <p className="text-sm text-muted-foreground">{t("table.emptyColumns")}</p>
            <Button onClick={openAddColumn} disabled={readOnly}>
              <Columns2Icon aria-hidden="true" />
              {t("table.addColumn")}
            </Button>
          </div>
        ) : (
          <Table>
            <TableHeader className="sticky top-0 z-10 bg-card/95 backdrop-blur-sm">
              <TableRow>
                <TableHead className="w-16 text-center text-sm">{fixedTexts.rowNumberHeader}</TableHead>
                {group.columns.map((column, index) => (
                  <TableHead key={column.id} className="min-w-44">
                    <ColumnHeader
                      column={column}
                      isFirst={index === 0}
                      isLast={index === group.columns.length - 1}
                      readOnly={readOnly}
                      onMoveLeft={() => apply((current) => moveColumn(current, column.id, -1))}
                      onMoveRight={() => apply((current) => moveColumn(current, column.id, 1))}
                      onDelete={() => apply((current) => deleteColumn(current, column.id))}
                    />
                  </TableHead>
                ))}
              </TableRow>
            </TableHeader>
            <TableBody>
              {filtered.length === 0 ? (
                <TableRow>
                  <TableCell colSpan={spanned} className="h-40 text-center text-sm text-muted-foreground">
                    {query !== "" ? t("table.noSearchResults") : t("table.emptyRows")}
                  </TableCell>
                </TableRow>
              ) : (
                <Fragment>
                  {spaceBefore > 0 ? <Spacer height={spaceBefore} span={spanned} /> : null}
                  {filtered.slice(start, end).map((row, index) => (
                    <TableRowView
                      key={row.id}
                      rowRef={index === 0 ? measureRow : undefined}
                      row={row}
                      columns={group.columns}
                      isFirst={row.id === firstRowId}
                      isLast={row.id === lastRowId}
                      actions={rowActions}
                      readOnly={readOnly}
                      texts={texts}
                    />
                  ))}
                  {spaceAfter > 0 ? <Spacer height={spaceAfter} span={spanned} /> : null}
                </Fragment>
              )}
            </TableBody>
          </Table>
        )}
      </div>

      <AddColumnDialog open={addColumnOpen} onOpenChange={setAddColumnOpen} onAddColumn={onAddColumn} />
    </section>
  );
}

// Stands in for the rows not drawn, so the scroll bar keeps the whole table's length.
function Spacer({ height, span }: { height: number; span: number }) {
  return (
    <tr aria-hidden="true" data-testid="table-spacer">
      <td colSpan={span} style={{ height, padding: 0 }} />
    </tr>
  );
}
