// A small dialog that asks for one name; submitting is possible only once the trimmed name is not blank.
import type { FormEvent, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "./ui/dialog";
import { Input } from "./ui/input";
import { Label } from "./ui/label";

export interface NameEntryDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  fieldId: string;
  label: string;
  placeholder?: string;
  name: string;
  onNameChange: (name: string) => void;
  submitLabel: string;
  // Called with the trimmed name.
  onSubmit: (name: string) => void;
  // Further fields, between the name and the buttons.
  children?: ReactNode;
}

export function NameEntryDialog(props: NameEntryDialogProps) {
  const { t } = useTranslation();
  const trimmed = props.name.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "") {
      return;
    }
    props.onSubmit(trimmed);
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="sm:max-w-sm" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{props.title}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="space-y-4">
          <div className="space-y-2">
            <Label htmlFor={props.fieldId}>{props.label}</Label>
            <Input
              id={props.fieldId}
              value={props.name}
              placeholder={props.placeholder}
              autoFocus
              onChange={(event) => props.onNameChange(event.target.value)}
            />
          </div>
          {props.children}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => props.onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button type="submit" disabled={trimmed === ""}>
              {props.submitLabel}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
