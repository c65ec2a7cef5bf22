// The kit's contract with the screens: slots, variants, caller classes, dialog closing.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { mergeClasses } from "../../lib/mergeClasses";
import { Button } from "./button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";
import { Input } from "./input";
import { Label } from "./label";
import { Separator } from "./separator";
import { Switch } from "./switch";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "./table";

describe("mergeClasses", () => {
  it.each([
    { inputs: ["px-2 py-1", "px-4"], out: "py-1 px-4" },
    { inputs: ["text-sm", false, undefined, "", { "font-bold": true, italic: false }], out: "text-sm font-bold" },
    { inputs: [["h-9", ["w-full"]], "h-6"], out: "w-full h-6" },
    { inputs: ["hover:bg-primary bg-primary", "bg-accent"], out: "hover:bg-primary bg-accent" },
  ])("merges $inputs", ({ inputs, out }) => {
    expect(mergeClasses(...inputs)).toBe(out);
  });
});

describe("Button", () => {
  it.each([
    { variant: undefined, size: undefined, dataVariant: "default", dataSize: "default", has: "h-9" },
    { variant: "destructive", size: "sm", dataVariant: "destructive", dataSize: "sm", has: "bg-destructive" },
    { variant: "ghost", size: "icon-xs", dataVariant: "ghost", dataSize: "icon-xs", has: "size-6" },
  ] as const)("carries data-variant $dataVariant and data-size $dataSize", ({ variant, size, dataVariant, dataSize, has }) => {
    render(
      <Button variant={variant} size={size}>
        go
      </Button>,
    );
    const button = screen.getByRole("button", { name: "go" });
    expect(button).toHaveAttribute("data-slot", "button");
    expect(button).toHaveAttribute("data-variant", dataVariant);
    expect(button).toHaveAttribute("data-size", dataSize);
    expect(button.className.split(" ")).toContain(has);
  });

  it("lends its look to its child and lets the caller's classes win", () => {
    render(
      <Button asChild className="h-12">
        <a href="#x">link</a>
      </Button>,
    );
    const link = screen.getByRole("link", { name: "link" });
    expect(link).toHaveAttribute("data-slot", "button");
    expect(link.className.split(" ")).toContain("h-12");
    expect(link.className.split(" ")).not.toContain("h-9");
  });
});

describe("slots", () => {
  it("marks every part it renders", () => {
    const { container } = render(
      <div>
        <Label htmlFor="f">name</Label>
        <Input id="f" />
        <Switch aria-label="on" />
        <Separator />
        <Table>
          <TableHeader>
            <TableRow>
              <TableHead>#</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            <TableRow>
              <TableCell>1</TableCell>
            </TableRow>
          </TableBody>
        </Table>
      </div>,
    );
    const slots = Array.from(container.querySelectorAll("[data-slot]")).map((el) => el.getAttribute("data-slot"));
    expect(slots).toEqual([
      "label",
      "input",
      "switch",
      "switch-thumb",
      "separator",
      "table-container",
      "table",
      "table-header",
      "table-row",
      "table-head",
      "table-body",
      "table-row",
      "table-cell",
    ]);
    expect(screen.getByLabelText("name")).toHaveAttribute("data-slot", "input");
    // Decorative by default: not announced.
    expect(container.querySelector("[data-slot=separator]")).toHaveAttribute("role", "none");
  });
});

describe("Dialog", () => {
  function renderDialog(onOpenChange?: (open: boolean) => void, showCloseButton?: boolean) {
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent showCloseButton={showCloseButton}>
          <DialogHeader>
            <DialogTitle>Title</DialogTitle>
            <DialogDescription>Text</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <button>ok</button>
          </DialogFooter>
        </DialogContent>
      </Dialog>,
    );
  }

  it("asks to close on Escape and on its close button, which reads Close", async () => {
    const onOpenChange = vi.fn();
    renderDialog(onOpenChange);
    const dialog = screen.getByRole("dialog", { name: "Title" });
    expect(dialog).toHaveAttribute("data-slot", "dialog-content");
    expect(document.querySelector("[data-slot=dialog-overlay]")).not.toBeNull();
    await userEvent.keyboard("{Escape}");
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false]]);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("stays open without a handler and hides the close button when asked", async () => {
    renderDialog(undefined, false);
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: "Title" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });
});
