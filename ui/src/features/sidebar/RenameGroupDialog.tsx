// The dialog that gives a group a new name, starting from its current one.
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";

export interface RenameGroupDialogProps {
  open: boolean;
  currentName: string;
  onOpenChange: (open: boolean) => void;
  onRenameGroup: (name: string) => void;
}

export function RenameGroupDialog({ open, currentName, onOpenChange, onRenameGroup }: RenameGroupDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(currentName);
  const trimmed = name.trim();

  useEffect(() => {
    setName(currentName);
  }, [currentName, open]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "") {
      return;
    }
    onRenameGroup(trimmed);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-sm" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{t("sidebar.renameGroup")}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="space-y-4">
          <div className="space-y-2">
            <Label htmlFor="rename-group-name">{t("sidebar.renameGroup")}</Label>
            <Input id="rename-group-name" value={name} autoFocus onChange={(event) => setName(event.target.value)} />
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={trimmed === ""}>
              {t("common.save")}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
