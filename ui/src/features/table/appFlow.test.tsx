// The real screens inside App against an in-memory vault: first start, a group with a
// masked column, edits, search, lock and unlock, and everything found again; a triple press on
// Unlock that copies nothing from the table appearing under it.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { App } from "../../app/App";
import { ThemeProvider } from "../../components/theme/ThemeProvider";
import { i18next } from "../../i18n";
import { installFakeVault } from "../../test/fakeVault";
import { spyOnToasts } from "../../test/toastSpies";

function installVault() {
  return installFakeVault({
    password: null,
    handlers: (vault) => ({
      set_master_password: ({ password }) => {
        vault.password = String(password);
        vault.unlocked = true;
        vault.groups = [{ id: "seed", name: "Personal", columns: [{ id: "s1", name: "Title", isPassword: false }], rows: [] }];
        return null;
      },
    }),
  });
}

beforeEach(async () => {
  await i18next.changeLanguage("en");
});

afterEach(() => {
  vi.restoreAllMocks();
});

it("keeps a new group's rows, masked cells and order across a lock", async () => {
  const { vault } = installVault();
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );
  const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });

  await user.type(await screen.findByTestId("setup-password-input"), "abcd");
  await user.type(screen.getByTestId("setup-confirm-password-input"), "abcd{Enter}");
  expect(await screen.findByRole("heading", { level: 2, name: "Personal" })).toBeInTheDocument();

  await user.click(screen.getByRole("button", { name: "Add Group" }));
  await user.type(screen.getByLabelText("New group name"), "Work{Enter}");
  expect(await screen.findByRole("heading", { level: 2, name: "Work" })).toBeInTheDocument();
  expect(screen.getAllByRole("columnheader").map((head) => head.textContent)).toEqual(["#", "Title", "Content"]);

  await user.click(screen.getByRole("button", { name: "Add Column" }));
  await user.type(screen.getByLabelText("Column Name"), "PIN");
  await user.click(screen.getByRole("switch", { name: "Password Column" }));
  await user.click(screen.getByRole("button", { name: "Add" }));
  for (const site of ["Bank", "Mail"]) {
    await user.click(screen.getByRole("button", { name: "Add Row" }));
    const row = within(screen.getAllByRole("rowgroup")[1]).getAllByRole("row").at(-1)!;
    await user.dblClick(within(row).getAllByTestId("table-cell-value")[0]);
    await user.keyboard(`${site}{Enter}`);
  }
  const bank = screen.getByText("Bank").closest("tr")!;
  await user.dblClick(within(bank).getAllByTestId("table-cell-value")[2]);
  await user.keyboard("1234{Enter}");
  expect(within(bank).getByText("••••••••")).toBeInTheDocument();
  await user.click(within(screen.getByText("Mail").closest("tr")!).getByRole("button", { name: "Move Up" }));

  await user.type(screen.getByPlaceholderText("Search..."), "1234");
  const body = () => within(screen.getAllByRole("rowgroup")[1]);
  expect(body().getAllByRole("row")).toHaveLength(1);
  expect(body().getByText("Bank")).toBeInTheDocument();

  await waitFor(() => expect(vault.groups.map((group) => group.name)).toEqual(["Personal", "Work"]));
  const saved = vault.groups[1];
  const pin = saved.columns[2];
  expect(pin).toMatchObject({ name: "PIN", isPassword: true });
  expect(saved.rows.map((row) => row.cells[saved.columns[0].id])).toEqual(["Mail", "Bank"]);
  expect(saved.rows[1].cells[pin.id]).toBe("1234");

  await user.click(screen.getByRole("button", { name: "Lock" }));
  await user.type(await screen.findByTestId("auth-password-input"), "abcd{Enter}");
  expect(await screen.findByRole("heading", { level: 2, name: "Work" })).toBeInTheDocument();
  expect(screen.getByPlaceholderText("Search...")).toHaveValue("");
  expect(body().getAllByRole("row").map((row) => within(row).getAllByTestId("table-cell-value")[0].textContent)).toEqual([
    "Mail",
    "Bank",
  ]);
  // A long walk through many screens; the default 5 s is too short on a busy machine.
}, 30_000);

it("copies nothing when the later presses of a triple press on Unlock land on a masked cell", async () => {
  const { vault } = installVault();
  vault.password = "abcd";
  vault.groups = [
    {
      id: "g",
      name: "Work",
      columns: [{ id: "pin", name: "PIN", isPassword: true }],
      rows: [{ id: "r", cells: { pin: "1234" } }],
    },
  ];
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );
  userEvent.setup();
  await navigator.clipboard.writeText("before");
  const { successes } = spyOnToasts();
  fireEvent.change(await screen.findByTestId("auth-password-input"), { target: { value: "abcd" } });
  const unlock = screen.getByTestId("auth-unlock-button");
  fireEvent.mouseDown(unlock, { detail: 1 });
  fireEvent.mouseUp(unlock, { detail: 1 });
  fireEvent.click(unlock, { detail: 1 });
  // The runtime goes on counting the run on whatever now lies under the pointer.
  const cell = await screen.findByText("••••••••");
  for (const detail of [2, 3]) {
    fireEvent.mouseDown(cell, { detail });
    fireEvent.mouseUp(cell, { detail });
    fireEvent.click(cell, { detail });
    if (detail === 2) {
      fireEvent.doubleClick(cell, { detail });
    }
  }
  await expect(navigator.clipboard.readText()).resolves.toBe("before");
  expect(successes).not.toHaveBeenCalled();
  expect(screen.queryByRole("textbox", { name: "Double click to edit" })).toBeNull();
});
