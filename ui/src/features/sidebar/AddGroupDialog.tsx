// The dialog that names a new group; what was typed stays until a group is made.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { NameEntryDialog } from "../../components/NameEntryDialog";

export interface AddGroupDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAddGroup: (name: string) => void;
}

export function AddGroupDialog({ open, onOpenChange, onAddGroup }: AddGroupDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");

  return (
    <NameEntryDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t("sidebar.addGroup")}
      fieldId="group-name"
      label={t("sidebar.newGroupNamePlaceholder")}
      placeholder={t("sidebar.newGroupNamePlaceholder")}
      name={name}
      onNameChange={setName}
      submitLabel={t("common.create")}
      onSubmit={(trimmed) => {
        onAddGroup(trimmed);
        setName("");
        onOpenChange(false);
      }}
    />
  );
}
