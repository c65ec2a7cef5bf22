// The editor's smaller parts: new ids, the drawn part of a long table, and the
// confirmation dialog that other screens use too.
import { render, screen } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../../i18n";
import { ConfirmDialog } from "./ConfirmDialog";
import { newId, newIdForTests } from "./newId";
import { estimatedRowHeight, overscanRows, rowWindow, windowThreshold } from "./useRowWindow";
import { uuidV4 } from "./testGroups";

describe("newId", () => {
  it("gives distinct version-4 UUIDs, also where randomUUID is missing", () => {
    const made = [newId(), newId(), newIdForTests.fromRandomBytes(), newIdForTests.fromRandomBytes()];
    for (const id of made) {
      expect(id).toMatch(uuidV4);
    }
    expect(new Set(made).size).toBe(made.length);
  });

  it("sets the version and variant bits whatever the random bytes are", () => {
    for (const fill of [0x00, 0xff]) {
      const spy = vi.spyOn(crypto, "getRandomValues").mockImplementation((array) => {
        (array as Uint8Array).fill(fill);
        return array;
      });
      expect(newIdForTests.fromRandomBytes()).toMatch(uuidV4);
      spy.mockRestore();
    }
  });
});

describe("rowWindow", () => {
  const h = estimatedRowHeight;
  it.each([
    { name: "a short table whole", count: windowThreshold, top: 5000, start: 0, end: windowThreshold },
    { name: "the top of a long table", count: 5000, top: 0, start: 0, end: Math.ceil(570 / h) + overscanRows },
    { name: "the middle", count: 5000, top: 100 * h, start: 100 - overscanRows, end: 100 + Math.ceil(570 / h) + overscanRows },
    { name: "the end", count: 5000, top: 4995 * h, start: 4995 - overscanRows, end: 5000 },
    { name: "past the end after a search shortened it", count: 300, top: 4995 * h, start: 300, end: 300 },
  ])("draws $name", ({ count, top, start, end }) => {
    const drawn = rowWindow(count, top, 570, h);
    expect([drawn.start, drawn.end]).toEqual([start, end]);
    // The spacers and the drawn rows always add up to the whole table.
    expect(drawn.spaceBefore + (drawn.end - drawn.start) * h + drawn.spaceAfter).toBe(count * h);
  });
});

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
