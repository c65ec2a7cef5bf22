// A labelled password input of a form; the label doubles as placeholder unless one is given.
import type { Ref } from "react";
import { Input } from "./ui/input";
import { Label } from "./ui/label";

export interface PasswordFieldProps {
  id: string;
  label: string;
  placeholder?: string;
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
  autoFocus?: boolean;
  inputRef?: Ref<HTMLInputElement>;
  testId?: string;
}

export function PasswordField({ id, label, placeholder, value, onChange, disabled, autoFocus, inputRef, testId }: PasswordFieldProps) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <Input
        ref={inputRef}
        id={id}
        data-testid={testId}
        type="password"
        value={value}
        placeholder={placeholder ?? label}
        disabled={disabled}
        autoFocus={autoFocus}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
