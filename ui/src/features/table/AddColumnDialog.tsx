// The dialog that names a new column and says whether its cells are masked.
import { useTranslation } from "react-i18next";
import { useState } from "react";
import { Label } from "../../components/ui/label";
import { Switch } from "../../components/ui/switch";
import { NameEntryDialog } from "../../components/NameEntryDialog";
import { fixedTexts } from "../../i18n/fixedTexts";

export interface AddColumnDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAddColumn: (name: string, isPassword: boolean) => void;
}

export function AddColumnDialog({ open, onOpenChange, onAddColumn }: AddColumnDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [isPassword, setIsPassword] = useState(false);

  return (
    <NameEntryDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t("table.addColumn")}
      fieldId="col-name"
      label={t("table.columnName")}
      placeholder={t("table.columnNamePlaceholder")}
      name={name}
      onNameChange={setName}
      submitLabel={t("common.add")}
      onSubmit={(trimmed) => {
        onAddColumn(trimmed, isPassword);
        setName("");
        setIsPassword(false);
        onOpenChange(false);
      }}
    >
      <div className="flex items-center justify-between gap-4 rounded-md border p-3">
        <div className="space-y-1">
          <Label htmlFor="col-is-pwd">{t("table.isPassword")}</Label>
          <p className="text-sm text-muted-foreground">{fixedTexts.passwordColumnHint}</p>
        </div>
        <Switch id="col-is-pwd" checked={isPassword} onCheckedChange={setIsPassword} />
      </div>
    </NameEntryDialog>
  );
}
