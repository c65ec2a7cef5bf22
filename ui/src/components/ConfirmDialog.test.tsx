// The one confirmation dialog of the page: confirm order, default labels, and the ways
// it closes without confirming.
import { render, screen } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n";
import { ConfirmDialog } from "./ConfirmDialog";

describe("ConfirmDialog", () => {
  beforeEach(async () => {
    await i18next.changeLanguage("en");
  });

  function setup(props: Partial<Parameters<typeof ConfirmDialog>[0]> = {}) {
    const order: string[] = [];
    const onConfirm = vi.fn(() => order.push("confirm"));
    const onOpenChange = vi.fn((open: boolean) => order.push(`open:${open}`));
    render(<ConfirmDialog open title="Remove it" onConfirm={onConfirm} onOpenChange={onOpenChange} {...props} />);
    return { order, user: userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never }) };
  }

  it("confirms, then closes, with the default labels in red", async () => {
    const { order, user } = setup({ description: "Sure?" });
    expect(screen.getByRole("dialog", { name: "Remove it" })).toHaveAccessibleDescription("Sure?");
    const confirm = screen.getByRole("button", { name: "Delete" });
    expect(confirm).toHaveClass("bg-red-600", "hover:bg-red-700", "text-white");
    await user.click(confirm);
    expect(order).toEqual(["confirm", "open:false"]);
  });

  it.each([
    { way: "Cancel", act: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Keep" })) },
    { way: "Escape", act: (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}") },
    { way: "the close button", act: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Close" })) },
  ])("closes without confirming by $way", async ({ act }) => {
    const { order, user } = setup({ confirmLabel: "Go", cancelLabel: "Keep", variant: "default" });
    expect(screen.getByRole("button", { name: "Go" })).not.toHaveClass("bg-red-600");
    await act(user);
    expect(order).toEqual(["open:false"]);
  });
});
