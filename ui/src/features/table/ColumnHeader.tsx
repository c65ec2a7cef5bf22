// One column's header: the lock mark of a password column, the name, and its menu.
import { ChevronLeftIcon, ChevronRightIcon, LockIcon, MoreHorizontalIcon, Trash2Icon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../../components/ui/dropdown-menu";
import type { Column } from "../../lib/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";

export interface ColumnHeaderProps {
  column: Column;
  isFirst: boolean;
  isLast: boolean;
  onMoveLeft: () => void;
  onMoveRight: () => void;
  onDelete: () => void;
  readOnly?: boolean;
}

export function ColumnHeader({
  column,
  isFirst,
  isLast,
  onMoveLeft,
  onMoveRight,
  onDelete,
  readOnly = false,
}: ColumnHeaderProps) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);

  return (
    <div className="group/column flex items-center justify-between gap-2">
      <div className="flex min-w-0 items-center gap-1.5">
        {column.isPassword ? (
          <LockIcon className="size-3.5 shrink-0 text-amber-500" data-testid="password-column-mark" aria-hidden="true" />
        ) : null}
        <span className="truncate text-sm font-semibold tracking-wider uppercase">{column.name}</span>
      </div>
      {readOnly ? null : (
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button
              variant="ghost"
              size="icon-xs"
              className="opacity-0 group-hover/column:opacity-100 focus-visible:opacity-100 data-[state=open]:opacity-100"
              aria-label={column.name}
            >
              <MoreHorizontalIcon aria-hidden="true" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="min-w-36">
            {isFirst ? null : (
              <DropdownMenuItem onSelect={onMoveLeft}>
                <ChevronLeftIcon aria-hidden="true" />
                {t("table.moveLeft")}
              </DropdownMenuItem>
            )}
            {isLast ? null : (
              <DropdownMenuItem onSelect={onMoveRight}>
                <ChevronRightIcon aria-hidden="true" />
                {t("table.moveRight")}
              </DropdownMenuItem>
            )}
            <DropdownMenuItem variant="destructive" onSelect={() => setConfirming(true)}>
              <Trash2Icon aria-hidden="true" />
              {t("table.deleteColumn")}
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      )}
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={t("table.deleteColumn")}
        description={t("table.deleteColumnConfirm")}
        onConfirm={onDelete}
      />
    </div>
  );
}
