// The dialog that names a new column and says whether its cells are masked.
import { useTranslation } from "react-i18next";
import { useState, type FormEvent } from "react";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { Switch } from "../../components/ui/switch";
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
  const trimmed = name.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "") {
      return;
    }
    onAddColumn(trimmed, isPassword);
    setName("");
    setIsPassword(false);
    onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-sm" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{t("table.addColumn")}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="space-y-4">
          <div className="space-y-2">
            <Label htmlFor="col-name">{t("table.columnName")}</Label>
            <Input
              id="col-name"
              value={name}
              placeholder={t("table.columnNamePlaceholder")}
              autoFocus
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          <div className="flex items-center justify-between gap-4 rounded-md border p-3">
            <div className="space-y-1">
              <Label htmlFor="col-is-pwd">{t("table.isPassword")}</Label>
              <p className="text-xs text-muted-foreground">{fixedTexts.passwordColumnHint}</p>
            </div>
            <Switch id="col-is-pwd" checked={isPassword} onCheckedChange={setIsPassword} />
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={trimmed === ""}>
              {t("common.add")}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
