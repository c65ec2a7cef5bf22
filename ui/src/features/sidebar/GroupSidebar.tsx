// The list of groups down the left side: selects a group, and adds, renames and deletes
// groups through their dialogs. The last group cannot be deleted.
import { FolderIcon, MoreVerticalIcon, PencilIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Button } from "../../components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../../components/ui/dropdown-menu";
import { mergeClasses } from "../../lib/mergeClasses";
import type { Group } from "../../lib/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { AddGroupDialog } from "./AddGroupDialog";
import { RenameGroupDialog } from "./RenameGroupDialog";

export interface GroupSidebarProps {
  groups: Group[];
  selectedGroupId: string;
  onSelectGroup: (id: string) => void;
  onAddGroup: (name: string) => void;
  onRenameGroup: (id: string, name: string) => void;
  onDeleteGroup: (id: string) => void;
  readOnly?: boolean;
}

interface Target {
  id: string;
  name: string;
}

export function GroupSidebar({
  groups,
  selectedGroupId,
  onSelectGroup,
  onAddGroup,
  onRenameGroup,
  onDeleteGroup,
  readOnly = false,
}: GroupSidebarProps) {
  const { t } = useTranslation();
  const [addOpen, setAddOpen] = useState(false);
  const [renameTarget, setRenameTarget] = useState<Target | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<Target | null>(null);

  const askDelete = (group: Group) => {
    if (groups.length <= 1) {
      toast.error(t("sidebar.cannotDeleteLastGroup"));
      return;
    }
    setDeleteTarget({ id: group.id, name: group.name });
  };

  return (
    <aside className="flex h-[calc(100vh-3.5rem)] w-60 shrink-0 flex-col border-r bg-muted/20 select-none">
      <div className="flex h-12 shrink-0 items-center justify-between border-b px-4">
        <span className="text-xs font-semibold tracking-wider text-muted-foreground uppercase">
          {t("sidebar.groupsTitle")}
        </span>
        <Button
          variant="ghost"
          size="icon-xs"
          title={t("sidebar.addGroup")}
          aria-label={t("sidebar.addGroup")}
          disabled={readOnly}
          onClick={() => setAddOpen(true)}
        >
          <PlusIcon aria-hidden="true" />
        </Button>
      </div>

      <ul className="flex-1 space-y-0.5 overflow-y-auto p-2">
        {groups.map((group) => {
          const selected = group.id === selectedGroupId;
          return (
            <li
              key={group.id}
              className={mergeClasses(
                "group/entry flex items-center rounded-md text-sm font-medium",
                selected ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-muted hover:text-foreground",
              )}
            >
              <button
                type="button"
                aria-current={selected ? "true" : undefined}
                className="flex min-w-0 flex-1 cursor-pointer items-center gap-2 px-2 py-1.5 text-left outline-none"
                onClick={() => onSelectGroup(group.id)}
              >
                <FolderIcon className="size-4 shrink-0" aria-hidden="true" />
                <span className="truncate">{group.name}</span>
              </button>
              {readOnly ? null : (
                <DropdownMenu>
                  <DropdownMenuTrigger asChild>
                    <Button
                      variant="ghost"
                      size="icon-xs"
                      aria-label={group.name}
                      className="mr-1 opacity-0 group-hover/entry:opacity-100 focus-visible:opacity-100 data-[state=open]:opacity-100 hover:bg-transparent hover:text-inherit"
                    >
                      <MoreVerticalIcon aria-hidden="true" />
                    </Button>
                  </DropdownMenuTrigger>
                  <DropdownMenuContent align="end" className="min-w-40">
                    <DropdownMenuItem onSelect={() => setRenameTarget({ id: group.id, name: group.name })}>
                      <PencilIcon aria-hidden="true" />
                      {t("sidebar.renameGroup")}
                    </DropdownMenuItem>
                    <DropdownMenuItem variant="destructive" onSelect={() => askDelete(group)}>
                      <Trash2Icon aria-hidden="true" />
                      {t("sidebar.deleteGroup")}
                    </DropdownMenuItem>
                  </DropdownMenuContent>
                </DropdownMenu>
              )}
            </li>
          );
        })}
      </ul>

      <AddGroupDialog open={addOpen} onOpenChange={setAddOpen} onAddGroup={onAddGroup} />
      {renameTarget ? (
        <RenameGroupDialog
          open
          currentName={renameTarget.name}
          onOpenChange={(open) => {
            if (!open) {
              setRenameTarget(null);
            }
          }}
          onRenameGroup={(name) => {
            onRenameGroup(renameTarget.id, name);
            setRenameTarget(null);
          }}
        />
      ) : null}
      {deleteTarget ? (
        <ConfirmDialog
          open
          onOpenChange={(open) => {
            if (!open) {
              setDeleteTarget(null);
            }
          }}
          title={t("sidebar.deleteGroup")}
          description={t("sidebar.deleteGroupConfirm")}
          onConfirm={() => onDeleteGroup(deleteTarget.id)}
        />
      ) : null}
    </aside>
  );
}
