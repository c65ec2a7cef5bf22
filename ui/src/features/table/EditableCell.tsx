// One cell: copies its value on a click, edits it on a double click; password cells masked.
import { CheckIcon, CopyIcon } from "lucide-react";
import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { toast } from "sonner";
import { fixedTexts } from "../../i18n/fixedTexts";
import type { CellTexts } from "./cellTexts";
import { usePressRun } from "./pressRun";

export const copiedMarkMs = 1500;

// The texts come from the editor: a table holds thousands of cells, and a translation
// subscription in each would make drawing them slow.
export interface EditableCellProps {
  value: string;
  isPassword?: boolean;
  onSave: (text: string) => void;
  readOnly?: boolean;
  texts: CellTexts;
}

const cellLook = "group/cell relative flex min-h-8 cursor-pointer items-center rounded-md px-2 py-1 hover:bg-muted/70";

export function shownText(value: string, isPassword: boolean): string {
  if (value === "") {
    return fixedTexts.emptyCell;
  }
  return isPassword ? fixedTexts.maskedCell : value;
}

export const EditableCell = memo(function EditableCell({
  value,
  isPassword = false,
  onSave,
  readOnly = false,
  texts,
}: EditableCellProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(value);
  const [copied, setCopied] = useState(false);
  // The copy icon exists only under the pointer: one icon per cell of a long table
  // costs more to draw than the cell itself.
  const [hovered, setHovered] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // Set by Escape, so that a blur following the input's removal saves nothing.
  const cancelled = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const pressRun = usePressRun();

  useEffect(() => {
    setText(value);
  }, [value]);

  useEffect(() => {
    const field = input.current;
    if (!editing || !field) {
      return;
    }
    if (isPassword) {
      // On X11 and Wayland a text field's selection becomes the primary selection, which any
      // program may read: a masked value opens with the caret at its end, set before the
      // focus so that the focus restores it instead of selecting everything.
      field.setSelectionRange(field.value.length, field.value.length);
      field.focus();
      return;
    }
    field.focus();
    field.select();
  }, [editing, isPassword]);

  useEffect(() => {
    const running = timers.current;
    return () => {
      running.forEach(clearTimeout);
      running.clear();
    };
  }, []);

  const copy = async (event: MouseEvent) => {
    event.stopPropagation();
    if (value === "" || !pressRun.beganHere(event)) {
      return;
    }
    try {
      await navigator.clipboard.writeText(value);
    } catch {
      toast.error(texts.error);
      return;
    }
    setCopied(true);
    toast.success(texts.copied);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopied(false);
    }, copiedMarkMs);
    timers.current.add(timer);
  };

  // An edit still open when the cell goes away (its row scrolled out of the drawn part of
  // a long table, or the view closed) is committed like a blur, not lost.
  const open = useRef<{ text: string; value: string; onSave: (text: string) => void } | null>(null);
  open.current = editing ? { text, value, onSave } : null;
  useEffect(
    () => () => {
      const pending = open.current;
      open.current = null;
      if (pending && !cancelled.current && pending.text !== pending.value) {
        pending.onSave(pending.text);
      }
    },
    [],
  );

  const startEditing = (event: MouseEvent) => {
    if (!pressRun.beganHere(event)) {
      return;
    }
    cancelled.current = false;
    setHovered(false);
    setEditing(true);
  };

  const finish = () => {
    open.current = null;
    setEditing(false);
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    if (text !== value) {
      onSave(text);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === "Escape") {
      event.preventDefault();
      cancelled.current = true;
      open.current = null;
      setText(value);
      setEditing(false);
    }
  };

  if (editing) {
    return (
      <input
        ref={input}
        type="text"
        aria-label={texts.editLabel}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        onBlur={finish}
        onMouseDown={(event) => {
          // The third press of the double click that opened the input would select the
          // masked value.
          if (isPassword && pressRun.continuesOwnRun(event)) {
            event.preventDefault();
          }
        }}
        className="h-8 w-full rounded-md border border-input bg-background px-2 font-mono text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      />
    );
  }

  const empty = value === "";
  return (
    <div
      role="button"
      tabIndex={-1}
      title={texts.cellHint}
      data-testid="table-cell-value"
      onMouseDown={pressRun.notePress}
      onClick={(event) => void copy(event)}
      onDoubleClick={readOnly ? undefined : startEditing}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className={empty ? `${cellLook} text-muted-foreground italic` : cellLook}
    >
      <span className="truncate pr-5 font-mono select-none">{shownText(value, isPassword)}</span>
      {copied ? (
        <CheckIcon className="absolute right-1.5 size-3.5 text-green-500" data-testid="cell-copied-mark" aria-hidden="true" />
      ) : hovered ? (
        <CopyIcon className="absolute right-1.5 size-3.5" data-testid="cell-copy-icon" aria-hidden="true" />
      ) : null}
    </div>
  );
});
