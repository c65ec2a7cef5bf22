// Ids and cell keys named like Object.prototype members, as a crafted backup or an edited
// save can hold them: the whole page against an in-memory vault, every table operation,
// and what goes back to save_groups.
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { App } from "../../app/App";
import { ThemeProvider } from "../../components/theme/ThemeProvider";
import { i18next } from "../../i18n";
import type { Group } from "../../lib/types";
import { installFakeVault } from "../../test/fakeVault";
import { deepFreeze } from "./testGroups";
import { deleteColumn, editCell } from "./operations";

const prototypeNames = ["__proto__", "constructor", "toString", "hasOwnProperty", "valueOf"];

// The vault as the native side sends it: parsed from JSON text, so "__proto__" is an own key.
function vaultGroups(name: string): Group[] {
  return JSON.parse(
    JSON.stringify([
      {
        id: name,
        name: `Vault ${name}`,
        columns: [
          { id: name, name: "Key", isPassword: false },
          { id: "note", name: "Note", isPassword: true },
        ],
        rows: [
          { id: name, cells: Object.fromEntries([[name, `alpha ${name}`], ["note", "first"]]) },
          { id: "r2", cells: { note: "second" } },
        ],
      },
      { id: "other", name: "Other", columns: [{ id: "c", name: "C", isPassword: false }], rows: [] },
    ]),
  ) as Group[];
}

function installVault(name: string) {
  return installFakeVault({
    password: "abcd",
    groups: vaultGroups(name),
    settings: { auto_lock_enabled: false },
  }).vault;
}

const body = () => within(screen.getAllByRole("rowgroup")[1]);
const shownRows = () =>
  body()
    .getAllByRole("row")
    .map((row) => within(row).queryAllByTestId("table-cell-value").map((cell) => cell.textContent));
const ownCell = (group: Group, rowIndex: number, key: string) => {
  const cells = group.rows[rowIndex].cells;
  return Object.hasOwn(cells, key) ? cells[key] : undefined;
};

beforeEach(async () => {
  await i18next.changeLanguage("en");
});

describe.each(prototypeNames)("ids and cell keys named %s", (name) => {
  it("leave the table whole through every operation, and every save keeps the key", async () => {
    const vault = installVault(name);
    render(
      <ThemeProvider>
        <App />
      </ThemeProvider>,
    );
    const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
    const unlock = async () => {
      await user.type(await screen.findByTestId("auth-password-input"), "abcd{Enter}");
      expect(await screen.findByRole("heading", { level: 2, name: `Vault ${name}` })).toBeInTheDocument();
    };
    const saved = async (check: (group: Group) => boolean) => {
      await waitFor(() => expect(check(vault.groups[0])).toBe(true));
    };

    await unlock();
    expect(screen.getAllByRole("columnheader").map((head) => head.textContent)).toEqual(["#", "Key", "Note"]);
    expect(shownRows()).toEqual([
      [`alpha ${name}`, "••••••••"],
      ["―", "••••••••"],
    ]);

    await user.click(screen.getByRole("button", { name: "Add Row" }));
    expect(shownRows()[2]).toEqual(["―", "―"]);

    const search = screen.getByPlaceholderText("Search...");
    await user.type(search, "second");
    expect(shownRows()).toEqual([["―", "••••••••"]]);
    await user.clear(search);
    await user.type(search, "ALPHA");
    expect(shownRows()).toEqual([[`alpha ${name}`, "••••••••"]]);
    await user.clear(search);

    await user.click(screen.getByText(`alpha ${name}`));
    await expect(navigator.clipboard.readText()).resolves.toBe(`alpha ${name}`);

    // A cell written for the first time under the key.
    await user.dblClick(body().getAllByRole("row")[1].querySelector("[data-testid=table-cell-value]")!);
    await user.keyboard("gamma{Enter}");
    await saved((group) => ownCell(group, 1, name) === "gamma");
    expect(shownRows()[1]).toEqual(["gamma", "••••••••"]);

    await user.click(within(body().getAllByRole("row")[0]).getByRole("button", { name: "Move Down" }));
    await saved((group) => group.rows.slice(0, 2).map((row) => row.id).join() === ["r2", name].join());

    await user.click(screen.getByRole("button", { name: "Key" }));
    await user.click(screen.getByRole("menuitem", { name: "Move Right" }));
    await saved((group) => group.columns.map((column) => column.id).join() === ["note", name].join());
    expect(shownRows().slice(0, 2)).toEqual([
      ["••••••••", "gamma"],
      ["••••••••", `alpha ${name}`],
    ]);

    await user.click(screen.getByRole("button", { name: "Key" }));
    await user.click(screen.getByRole("menuitem", { name: "Delete Column" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await saved((group) => group.columns.length === 1 && group.rows.every((row) => !Object.hasOwn(row.cells, name)));
    expect(vault.groups[0].rows.map((row) => row.cells)).toEqual([{ note: "second" }, { note: "first" }, {}]);

    // Selection by group id, away and back.
    await user.click(screen.getByText("Other"));
    expect(await screen.findByRole("heading", { level: 2, name: "Other" })).toBeInTheDocument();
    await user.click(screen.getByText(`Vault ${name}`));
    expect(await screen.findByRole("heading", { level: 2, name: `Vault ${name}` })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Lock" }));
    await unlock();
    expect(shownRows()).toEqual([["••••••••"], ["••••••••"], ["―"]]);
    // A long walk through many screens; the default 5 s is too short on a busy machine.
  }, 30_000);

  it("edits and column deletion touch only own keys and leave Object.prototype alone", () => {
    const group = deepFreeze(vaultGroups(name)[0]);
    const edited = editCell(group, "r2", name, "new");
    expect(Object.hasOwn(edited.rows[1].cells, name)).toBe(true);
    expect(JSON.parse(JSON.stringify(edited.rows[1].cells))).toEqual(Object.fromEntries([["note", "second"], [name, "new"]]));
    expect(Object.getPrototypeOf(edited.rows[1].cells)).toBe(Object.prototype);

    const removed = deleteColumn(edited, name);
    expect(removed.rows.map((row) => Object.keys(row.cells))).toEqual([["note"], ["note"]]);
    // A column whose id is no own key of a row leaves that row as it was.
    const untouched = deleteColumn(group, "note");
    expect(deleteColumn(untouched, name).rows[1]).toBe(untouched.rows[1]);
  });
});
