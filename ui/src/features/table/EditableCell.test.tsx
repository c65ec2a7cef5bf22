// Copy on a click with its check mark, and editing on a double click with Enter, Escape
// and leaving the input, and presses that continue a run begun elsewhere; inside the editor,
// so a save is seen in the group handed out.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { i18next } from "../../i18n";
import type { Group } from "../../lib/types";
import { cellTexts } from "./cellTexts";
import { copiedMarkMs, EditableCell } from "./EditableCell";
import { TableEditor } from "./TableEditor";
import { deepFreeze, vaultGroup } from "./testGroups";
import { spyOnToasts } from "../../test/toastSpies";

let successes: MockInstance<typeof toast.success>;
let errors: MockInstance<typeof toast.error>;

function renderEditor(extra?: ReactNode) {
  const updates: Group[] = [];
  function Harness() {
    const [group, setGroup] = useState(vaultGroup());
    return (
      <TableEditor
        group={group}
        onUpdateGroup={(next) => {
          updates.push(next);
          setGroup(deepFreeze(next));
        }}
      />
    );
  }
  render(
    <>
      {extra}
      <Harness />
    </>,
  );
  return updates;
}

const cell = (text: string) => screen.getByText(text).closest("[title]") as HTMLElement;
const editInput = () => screen.getByRole("textbox", { name: "Double click to edit" });

beforeEach(async () => {
  await i18next.changeLanguage("en");
  ({ errors, successes } = spyOnToasts());
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("EditableCell copy", () => {
  it("copies the real value of a masked cell and shows the check mark for 1,500 ms", async () => {
    // The user-event set-up brings the clipboard; the click is fired directly so that
    // nothing of the testing library waits on the faked clock.
    userEvent.setup();
    renderEditor();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const masked = within(screen.getByText("Mail").closest("tr")!).getByText("••••••••");
    fireEvent.click(masked);
    await act(async () => {});
    await expect(navigator.clipboard.readText()).resolves.toBe("Hunter2");
    expect(successes).toHaveBeenCalledWith("Copied to clipboard");
    expect(within(masked.closest("[title]") as HTMLElement).queryByTestId("cell-copied-mark")).not.toBeNull();

    act(() => vi.advanceTimersByTime(copiedMarkMs - 10));
    expect(screen.queryByTestId("cell-copied-mark")).not.toBeNull();
    act(() => vi.advanceTimersByTime(20));
    expect(screen.queryByTestId("cell-copied-mark")).toBeNull();
  });

  it("shows the copy icon only while the pointer is over the cell", async () => {
    const user = userEvent.setup();
    renderEditor();
    expect(screen.queryByTestId("cell-copy-icon")).toBeNull();
    await user.hover(cell("alice"));
    expect(within(cell("alice")).getByTestId("cell-copy-icon")).toBeInTheDocument();
    await user.unhover(cell("alice"));
    expect(screen.queryByTestId("cell-copy-icon")).toBeNull();
  });

  it("copies nothing and shows no toast for an empty cell", async () => {
    const user = userEvent.setup();
    renderEditor();
    await navigator.clipboard.writeText("before");
    await user.click(within(screen.getByText("Bank").closest("tr")!).getByText("―"));
    await expect(navigator.clipboard.readText()).resolves.toBe("before");
    expect(successes).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
  });

  it("shows the error toast when the clipboard refuses", async () => {
    const user = userEvent.setup();
    renderEditor();
    vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    await user.click(cell("alice"));
    expect(errors).toHaveBeenCalledWith("An error occurred");
    expect(successes).not.toHaveBeenCalled();
    expect(screen.queryByTestId("cell-copied-mark")).toBeNull();
  });
});

describe("EditableCell editing", () => {
  it("copies twice on a double click, then opens the input focused with its text selected", async () => {
    const user = userEvent.setup();
    renderEditor();
    await user.dblClick(cell("alice"));
    expect(successes.mock.calls).toEqual([["Copied to clipboard"], ["Copied to clipboard"]]);
    const input = editInput();
    expect(input).toHaveFocus();
    expect(input).toHaveAttribute("type", "text");
    expect([(input as HTMLInputElement).selectionStart, (input as HTMLInputElement).selectionEnd]).toEqual([0, 5]);
  });

  it("shows a password cell's value in clear while it is edited", async () => {
    const user = userEvent.setup();
    renderEditor();
    await user.dblClick(within(screen.getByText("Mail").closest("tr")!).getByText("••••••••"));
    expect(editInput()).toHaveValue("Hunter2");
  });

  it.each([
    { name: "Enter saves the typed text", keys: "{End}!{Enter}", saved: "alice!", shown: "alice!" },
    { name: "leaving the input saves the typed text", keys: "{End}?{Tab}", saved: "alice?", shown: "alice?" },
    { name: "an emptied cell keeps its key with the empty text", keys: "{Backspace}{Enter}", saved: "", shown: "―" },
    { name: "Escape keeps the value", keys: "{End}xyz{Escape}", saved: null, shown: "alice" },
    { name: "leaving without a change saves nothing", keys: "{Tab}", saved: null, shown: "alice" },
    { name: "typing back the same text saves nothing", keys: "{End}{Backspace}e{Enter}", saved: null, shown: "alice" },
  ])("$name", async ({ keys, saved, shown }) => {
    const user = userEvent.setup();
    const updates = renderEditor();
    await user.dblClick(cell("alice"));
    await user.keyboard(keys);
    expect(screen.queryByRole("textbox", { name: "Double click to edit" })).toBeNull();
    if (saved === null) {
      expect(updates).toHaveLength(0);
    } else {
      expect(updates).toHaveLength(1);
      expect(updates[0].rows[0].cells).toEqual({ site: "Mail", user: saved, pass: "Hunter2" });
      expect(updates[0].rows.slice(1)).toEqual(vaultGroup().rows.slice(1));
    }
    const row = screen.getByText("Mail").closest("tr")!;
    expect(within(row).getAllByTestId("table-cell-value")[1]).toHaveTextContent(shown);
  });

  it("saves the next edit after an earlier one was cancelled by Escape", async () => {
    const user = userEvent.setup();
    const updates = renderEditor();
    await user.dblClick(cell("alice"));
    await user.keyboard("{End}x{Escape}");
    await user.dblClick(cell("alice"));
    await user.keyboard("{End}y{Enter}");
    expect(updates.map((group) => group.rows[0].cells.user)).toEqual(["alicey"]);
  });

  it.each([
    { name: "commits an open edit when the cell goes away", keys: "{End}z", saved: ["alicez"] },
    { name: "drops nothing and saves nothing for an unchanged open edit", keys: "", saved: [] },
  ])("$name", async ({ keys, saved }) => {
    const onSave = vi.fn();
    const user = userEvent.setup();
    const view = render(<EditableCell value="alice" onSave={onSave} texts={cellTexts(i18next.t)} />);
    await user.dblClick(screen.getByText("alice"));
    if (keys !== "") {
      await user.keyboard(keys);
    }
    view.unmount();
    expect(onSave.mock.calls.map(([text]) => text)).toEqual(saved);
  });

  it("writes a cell never written under its column's id", async () => {
    const user = userEvent.setup();
    const updates = renderEditor();
    await user.dblClick(within(screen.getByText("Bank").closest("tr")!).getByText("―"));
    await user.keyboard("s3cret{Enter}");
    expect(updates[0].rows[1].cells).toEqual({ site: "Bank", user: "bob", pass: "s3cret" });
  });

  it("commits the first cell when editing moves on to another", async () => {
    const user = userEvent.setup();
    const updates = renderEditor();
    await user.dblClick(cell("alice"));
    await user.keyboard("{End}2");
    await user.dblClick(cell("bob"));
    expect(updates[0].rows[0].cells.user).toBe("alice2");
    expect(editInput()).toHaveValue("bob");
  });
});

// The runtime counts a quick second press as part of the first even where the first landed on
// another control, such as the button of a dialog that closed and left the table under the pointer.
describe("EditableCell and the run of presses", () => {
  const masked = () => within(screen.getByText("Mail").closest("tr")!).getByText("••••••••");

  it.each([
    {
      name: "a masked cell opens with the caret at its end, nothing selected",
      text: () => masked(),
      selection: [7, 7],
      thirdPressKept: false,
    },
    {
      name: "a plain cell opens with its text selected",
      text: () => screen.getByText("alice"),
      selection: [0, 5],
      thirdPressKept: true,
    },
  ])("$name", async ({ text, selection, thirdPressKept }) => {
    const user = userEvent.setup();
    renderEditor();
    await user.dblClick(text());
    const input = editInput() as HTMLInputElement;
    expect(input).toHaveFocus();
    expect([input.selectionStart, input.selectionEnd]).toEqual(selection);
    // The third press of the same run lands on the input that the double click opened.
    expect(fireEvent.mouseDown(input, { detail: 3 })).toBe(thirdPressKept);
    // The owner's own new press in the input is a text field's ordinary press.
    expect(fireEvent.mouseDown(input, { detail: 1 })).toBe(true);
    expect(fireEvent.mouseDown(input, { detail: 2 })).toBe(true);
  });

  it("copies nothing and opens nothing for presses that continue a run begun on a button", async () => {
    const user = userEvent.setup();
    const pressed = vi.fn();
    renderEditor(<button onClick={pressed}>Save</button>);
    await navigator.clipboard.writeText("before");
    const button = screen.getByRole("button", { name: "Save" });
    await user.pointer([{ keys: "[MouseLeft]", target: button }, { keys: "[MouseLeft][MouseLeft]", target: masked() }]);
    expect(pressed).toHaveBeenCalledTimes(1);
    await expect(navigator.clipboard.readText()).resolves.toBe("before");
    expect(successes).not.toHaveBeenCalled();
    expect(screen.queryByRole("textbox", { name: "Double click to edit" })).toBeNull();

    // The owner's next click on the cell copies it as ever.
    await user.click(masked());
    await expect(navigator.clipboard.readText()).resolves.toBe("Hunter2");
    expect(successes.mock.calls).toEqual([["Copied to clipboard"]]);
  });

  it.each([
    { name: "a press on a button, then a click on the cell", presses: [["button", 1]], clicks: [1], copies: 0 },
    { name: "a run begun on a button, going on over the cell", presses: [["button", 1], ["cell", 2]], clicks: [2], copies: 0 },
    { name: "the cell's own press and click", presses: [["cell", 1]], clicks: [1], copies: 1 },
    { name: "the cell's own run of two", presses: [["cell", 1], ["cell", 2]], clicks: [1, 2], copies: 2 },
    { name: "a click without a press", presses: [], clicks: [0], copies: 1 },
  ])("$name", async ({ presses, clicks, copies }) => {
    userEvent.setup();
    renderEditor(<button>Save</button>);
    const target = { button: screen.getByRole("button", { name: "Save" }), cell: masked() };
    for (const [on, detail] of presses as [keyof typeof target, number][]) {
      fireEvent.mouseDown(target[on], { detail });
    }
    for (const detail of clicks) {
      fireEvent.click(target.cell, { detail });
    }
    // The copy awaits the clipboard before its toast.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(successes).toHaveBeenCalledTimes(copies);
  });

  it("copies twice and opens the input for a double click begun on the cell after a run on a button", async () => {
    const user = userEvent.setup();
    renderEditor(<button>Save</button>);
    await user.pointer([{ keys: "[MouseLeft]", target: screen.getByRole("button", { name: "Save" }) }]);
    await user.pointer([{ keys: "[MouseLeft][MouseLeft]", target: screen.getByText("alice") }]);
    expect(successes.mock.calls).toEqual([["Copied to clipboard"], ["Copied to clipboard"]]);
    expect(editInput()).toHaveValue("alice");
  });
});
