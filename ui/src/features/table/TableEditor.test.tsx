// The table editor against small frozen groups: search, display, row and column
// operations, each checked through the group it hands out.
import { render, screen, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../../i18n";
import type { Group } from "../../lib/types";
import { TableEditor } from "./TableEditor";
import { estimatedRowHeight, overscanRows } from "./useRowWindow";
import { deepFreeze, uuidV4, vaultGroup } from "./testGroups";
import { spyOnToasts } from "../../test/toastSpies";

function renderEditor(initial: Group, readOnly = false) {
  const updates: Group[] = [];
  function Harness() {
    const [group, setGroup] = useState(initial);
    return (
      <TableEditor
        group={group}
        readOnly={readOnly}
        onUpdateGroup={(next) => {
          updates.push(next);
          setGroup(deepFreeze(next));
        }}
      />
    );
  }
  const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
  render(<Harness />);
  return { updates, user, last: () => updates[updates.length - 1] };
}

// The shown rows, each as the texts of its cells.
function shownRows(): string[][] {
  const body = screen.getAllByRole("rowgroup")[1];
  return within(body)
    .getAllByRole("row")
    .map((row) => within(row).queryAllByTestId("table-cell-value").map((cell) => cell.textContent ?? ""));
}

function rowOf(cellText: string): HTMLElement {
  return screen.getByText(cellText).closest("tr") as HTMLElement;
}

const search = () => screen.getByPlaceholderText("Search...");

beforeEach(async () => {
  await i18next.changeLanguage("en");
  spyOnToasts();
});

describe("TableEditor display", () => {
  it("shows the name, the count of all rows, masked and empty cells, and the cell hover text", () => {
    renderEditor(vaultGroup());
    expect(screen.getByRole("heading", { level: 2, name: "Web accounts" })).toBeInTheDocument();
    expect(screen.getByText("(4 records)")).toBeInTheDocument();
    expect(screen.getAllByRole("columnheader").map((head) => head.textContent)).toEqual(["#", "Site", "User", "Password"]);
    expect(shownRows()).toEqual([
      ["Mail", "alice", "••••••••"],
      ["Bank", "bob", "―"],
      ["Shop Online", "―", "••••••••"],
      ["―", "―", "―"],
    ]);
    expect(screen.getByText("Mail").closest("[title]")).toHaveAttribute("title", "Click to copy / Double click to edit");
    expect(screen.getAllByTestId("password-column-mark")).toHaveLength(1);
  });

  it("shows the empty-columns state and the row count for a group with rows but no columns; Add Row still adds", async () => {
    const { user, last } = renderEditor(deepFreeze({ id: "g", name: "Bare", columns: [], rows: [{ id: "r", cells: {} }] }));
    expect(screen.getByText("No columns available. Click 'Add Column' to create columns.")).toBeInTheDocument();
    expect(screen.queryByRole("table")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Add Row" }));
    expect(screen.getByText("(2 records)")).toBeInTheDocument();
    expect(last().rows).toHaveLength(2);
  });

  it("counts 0 for a group without rows and says so in the table", () => {
    renderEditor(deepFreeze({ ...vaultGroup(), rows: [] }));
    expect(screen.getByText("(0 records)")).toBeInTheDocument();
    expect(screen.getByText("No data available. Click 'Add Row' to create records.")).toBeInTheDocument();
  });
});

describe("TableEditor search", () => {
  it.each([
    { query: "   ", shown: ["Mail", "Bank", "Shop Online", "―"] },
    { query: "ALICE", shown: ["Mail"] },
    { query: "online", shown: ["Shop Online"] },
    { query: "hunter", shown: ["Mail"] },
    { query: "Y", shown: ["Shop Online"] },
    { query: "b", shown: ["Bank"] },
    { query: " shop", shown: [] },
    { query: "zzz", shown: [] },
  ])("'$query' shows $shown", async ({ query, shown }) => {
    const { user } = renderEditor(vaultGroup());
    await user.type(search(), query);
    if (shown.length === 0) {
      expect(screen.getByText("No matching records")).toBeInTheDocument();
    } else {
      expect(shownRows().map((cells) => cells[0])).toEqual(shown);
    }
    expect(screen.getByText("(4 records)")).toBeInTheDocument();
  });

  it("says no results, not no data, for a query of spaces on a group without rows", async () => {
    const { user } = renderEditor(deepFreeze({ ...vaultGroup(), rows: [] }));
    await user.type(search(), "  ");
    expect(screen.getByText("No matching records")).toBeInTheDocument();
  });

  it("finds rows far beyond the part of a long table that is drawn", async () => {
    const rows = Array.from({ length: 1000 }, (_, i) => ({ id: `r${i}`, cells: { a: `entry ${i}` } }));
    const { user } = renderEditor(deepFreeze({ id: "g", name: "Long", columns: [{ id: "a", name: "A" }], rows }));
    expect(shownRows().length).toBeLessThan(100);
    expect(screen.queryByText("entry 990")).toBeNull();
    await user.type(search(), "entry 99");
    expect(shownRows().map((cells) => cells[0])).toEqual(["entry 99", ...Array.from({ length: 10 }, (_, i) => `entry ${990 + i}`)]);
  });

  // The scroller's own height is measured only after the first draw, from a guess: a viewport
  // taller or shorter than the guess still has every row in it drawn, and no more than a
  // window's worth.
  it.each([{ viewport: 2000 }, { viewport: 300 }])("draws every row of a $viewport px viewport", ({ viewport }) => {
    const heights = vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("overflow-auto") ? viewport : 0;
    });
    try {
      const rows = Array.from({ length: 1000 }, (_, i) => ({ id: `r${i}`, cells: { a: `entry ${i}` } }));
      renderEditor(deepFreeze({ id: "g", name: "Long", columns: [{ id: "a", name: "A" }], rows }));
      const inView = Math.ceil(viewport / estimatedRowHeight);
      const guessed = Math.ceil(window.innerHeight / estimatedRowHeight);
      expect(shownRows().length).toBeGreaterThanOrEqual(inView);
      expect(shownRows().length).toBeLessThanOrEqual(Math.max(inView, guessed) + overscanRows);
    } finally {
      heights.mockRestore();
    }
  });
});

describe("TableEditor rows", () => {
  it("adds an empty row with a version-4 id at the end, and deletes a row at once", async () => {
    const { user, last } = renderEditor(vaultGroup());
    await user.click(screen.getByRole("button", { name: "Add Row" }));
    const added = last().rows[4];
    expect(added.id).toMatch(uuidV4);
    expect(added.cells).toEqual({});
    expect(last().rows.slice(0, 4)).toEqual(vaultGroup().rows);

    await user.click(within(rowOf("Bank")).getByRole("button", { name: "Delete Row" }));
    expect(last().rows.map((row) => row.id)).toEqual(["r1", "r3", "r4", added.id]);
  });

  it("disables move up only for the group's first row and move down only for its last", () => {
    renderEditor(vaultGroup());
    const moves = screen.getAllByRole("button", { name: /Move (Up|Down)/ }).map((button) => !button.hasAttribute("disabled"));
    expect(moves).toEqual([false, true, true, true, true, true, true, false]);
  });

  it.each([
    { query: "", cell: "Bank", button: "Move Up", order: ["r2", "r1", "r3", "r4"] },
    { query: "", cell: "Bank", button: "Move Down", order: ["r1", "r3", "r2", "r4"] },
    // The neighbour is found in the whole list, also when the search hides it.
    { query: "shop", cell: "Shop Online", button: "Move Up", order: ["r1", "r3", "r2", "r4"] },
    { query: "bank", cell: "Bank", button: "Move Down", order: ["r1", "r3", "r2", "r4"] },
  ])("with the query '$query', $button on $cell gives $order", async ({ query, cell, button, order }) => {
    const { user, last } = renderEditor(vaultGroup());
    if (query !== "") {
      await user.type(search(), query);
    }
    const control = within(rowOf(cell)).getByRole("button", { name: button });
    expect(control).toBeEnabled();
    await user.click(control);
    expect(last().rows.map((row) => row.id)).toEqual(order);
    // The search stays as it was.
    expect(search()).toHaveValue(query);
  });
});

describe("TableEditor columns", () => {
  async function openMenu(user: ReturnType<typeof userEvent.setup>, columnName: string) {
    await user.click(screen.getByRole("button", { name: columnName }));
    return screen.getByRole("menu");
  }

  it.each([
    { column: "Site", items: ["Move Right", "Delete Column"] },
    { column: "User", items: ["Move Left", "Move Right", "Delete Column"] },
    { column: "Password", items: ["Move Left", "Delete Column"] },
  ])("the menu of $column holds $items", async ({ column, items }) => {
    const { user } = renderEditor(vaultGroup());
    const menu = await openMenu(user, column);
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(items);
  });

  it("a single column's menu holds only Delete Column", async () => {
    const { user } = renderEditor(deepFreeze({ id: "g", name: "One", columns: [{ id: "a", name: "Only" }], rows: [] }));
    const menu = await openMenu(user, "Only");
    expect(within(menu).getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Delete Column"]);
  });

  it.each([
    { column: "User", item: "Move Left", order: ["user", "site", "pass"] },
    { column: "User", item: "Move Right", order: ["site", "pass", "user"] },
  ])("$item on $column gives $order with the cells following their column", async ({ column, item, order }) => {
    const { user, last } = renderEditor(vaultGroup());
    await user.click(within(await openMenu(user, column)).getByRole("menuitem", { name: item }));
    expect(last().columns.map((c) => c.id)).toEqual(order);
    expect(last().rows).toEqual(vaultGroup().rows);
    expect(shownRows()[0]).toEqual(order.map((id) => ({ site: "Mail", user: "alice", pass: "••••••••" })[id]));
  });

  it("deletes a column only after confirmation, with its texts in every row", async () => {
    const { user, updates, last } = renderEditor(vaultGroup());
    await user.click(within(await openMenu(user, "User")).getByRole("menuitem", { name: "Delete Column" }));
    const dialog = screen.getByRole("dialog", { name: "Delete Column" });
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(updates).toHaveLength(0);

    await user.click(within(await openMenu(user, "User")).getByRole("menuitem", { name: "Delete Column" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    expect(last().columns.map((c) => c.id)).toEqual(["site", "pass"]);
    expect(last().rows.map((row) => row.cells)).toEqual([
      { site: "Mail", pass: "Hunter2" },
      { site: "Bank" },
      { site: "Shop Online", pass: "xyz" },
      {},
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("adds a column with the trimmed name, the password flag and a version-4 id; a same-named column starts empty", async () => {
    const { user, last } = renderEditor(vaultGroup());
    await user.click(screen.getByRole("button", { name: "Add Column" }));
    const dialog = screen.getByRole("dialog", { name: "Add Column" });
    const name = within(dialog).getByLabelText("Column Name");
    expect(name).toHaveFocus();
    expect(name).toHaveAttribute("id", "col-name");
    const submit = within(dialog).getByRole("button", { name: "Add" });

    await user.type(name, "   ");
    expect(submit).toBeDisabled();
    await user.clear(name);
    await user.type(name, "  User  ");
    await user.click(within(dialog).getByRole("switch", { name: "Password Column" }));
    await user.click(submit);

    const added = last().columns[3];
    expect(added).toEqual({ id: expect.stringMatching(uuidV4), name: "User", isPassword: true });
    expect(last().rows).toEqual(vaultGroup().rows);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shownRows()[0]).toEqual(["Mail", "alice", "••••••••", "―"]);

    // A success empties the dialog.
    await user.click(screen.getByRole("button", { name: "Add Column" }));
    expect(screen.getByLabelText("Column Name")).toHaveValue("");
    expect(screen.getByRole("switch", { name: "Password Column" })).not.toBeChecked();
  });

  it("keeps the typed name and switch when the add-column dialog is closed without adding", async () => {
    const { user, updates } = renderEditor(vaultGroup());
    await user.click(screen.getByRole("button", { name: "Add Column" }));
    await user.type(screen.getByLabelText("Column Name"), "Notes");
    await user.click(screen.getByRole("switch", { name: "Password Column" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Add Column" }));
    expect(screen.getByLabelText("Column Name")).toHaveValue("Notes");
    expect(screen.getByRole("switch", { name: "Password Column" })).toBeChecked();
    expect(updates).toHaveLength(0);
  });
});

describe("TableEditor read-only", () => {
  it("offers no change while the vault's groups were not read", async () => {
    const { user, updates } = renderEditor(vaultGroup(), true);
    for (const name of ["Add Row", "Add Column"]) {
      expect(screen.getByRole("button", { name })).toBeDisabled();
    }
    for (const button of screen.getAllByRole("button", { name: /Move (Up|Down)|Delete Row/ })) {
      expect(button).toBeDisabled();
    }
    expect(screen.queryByRole("button", { name: "Site" })).toBeNull();
    await user.dblClick(screen.getByText("Mail"));
    expect(screen.queryByRole("textbox", { name: "Double click to edit" })).toBeNull();
    expect(updates).toHaveLength(0);
  });
});
