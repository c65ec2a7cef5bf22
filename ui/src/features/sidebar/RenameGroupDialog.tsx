// The dialog that gives a group a new name, starting from its current one.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { NameEntryDialog } from "../../components/NameEntryDialog";

export interface RenameGroupDialogProps {
  open: boolean;
  currentName: string;
  onOpenChange: (open: boolean) => void;
  onRenameGroup: (name: string) => void;
}

export function RenameGroupDialog({ open, currentName, onOpenChange, onRenameGroup }: RenameGroupDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(currentName);

  useEffect(() => {
    setName(currentName);
  }, [currentName, open]);

  return (
    <NameEntryDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t("sidebar.renameGroup")}
      fieldId="rename-group-name"
      label={t("sidebar.renameGroup")}
      name={name}
      onNameChange={setName}
      submitLabel={t("common.save")}
      onSubmit={onRenameGroup}
    />
  );
}
