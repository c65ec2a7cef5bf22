// A cell edit still open when the page locks the vault: saved first, by every lock the page starts.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { ThemeProvider } from "../components/theme/ThemeProvider";
import { i18next } from "../i18n";
import type { Group } from "../lib/types";
import { installFakeVault } from "../test/fakeVault";
import { App } from "./App";

function installVault() {
  return installFakeVault({
    settings: { auto_lock_time: 1 },
    groups: [
      {
        id: "g1",
        name: "Accounts",
        columns: [{ id: "c1", name: "Site", isPassword: false }],
        rows: [{ id: "r1", cells: { c1: "old text" } }],
      },
    ],
  });
}

const storedCell = (groups: Group[]) => groups[0].rows[0].cells.c1;

async function unlockAndOpenEdit() {
  const user = userEvent.setup({
    advanceTimers: vi.advanceTimersByTime,
    pointerEventsCheck: PointerEventsCheckLevel.Never,
  });
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );
  await user.type(await screen.findByTestId("auth-password-input"), "pass{Enter}");
  const cell = await screen.findByText("old text");
  await user.dblClick(cell);
  // The input opens with its text selected, so typing replaces it.
  await user.keyboard("AUTO-open");
  expect(screen.getByRole("textbox", { name: "Double click to edit" })).toHaveValue("AUTO-open");
  return user;
}

// The three locks the page starts; none of them moves the focus out of the cell first.
const locks: { name: string; lock: () => Promise<unknown> }[] = [
  {
    name: "the inactivity lock",
    lock: () => act(async () => vi.advanceTimersByTime(60_000)),
  },
  {
    name: "the wake check after a sleep",
    lock: async () => {
      vi.setSystemTime(Date.now() + 10 * 60_000);
      await act(async () => vi.advanceTimersByTime(2_000));
    },
  },
  {
    name: "the header's Lock button",
    lock: () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Lock" }))),
  },
];

beforeEach(async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  await i18next.changeLanguage("en");
});

afterEach(() => {
  vi.useRealTimers();
});

it.each(locks)("$name saves the open edit before it locks, and the unlock shows it", async ({ lock }) => {
  const { bridge, vault } = installVault();
  const user = await unlockAndOpenEdit();

  await lock();
  expect(await screen.findByTestId("auth-password-input")).toBeInTheDocument();
  const order = bridge.calls.map((call) => call.cmd).filter((cmd) => cmd === "save_groups" || cmd === "lock_app");
  expect(order).toEqual(["save_groups", "lock_app"]);
  expect(storedCell(vault.groups)).toBe("AUTO-open");

  await user.type(screen.getByTestId("auth-password-input"), "pass{Enter}");
  const row = (await screen.findByText("AUTO-open")).closest("tr")!;
  expect(within(row).queryByText("old text")).toBeNull();
  expect(bridge.callsTo("get_groups")).toHaveLength(2);
});

it("a failing save of the open edit shows its error toast, and the vault still locks", async () => {
  const { bridge, vault } = installVault();
  await unlockAndOpenEdit();
  vault.failSaves = true;

  await act(async () => vi.advanceTimersByTime(60_000));
  expect(await screen.findByTestId("auth-password-input")).toBeInTheDocument();
  expect(await screen.findByText("IOエラー: disk full")).toBeInTheDocument();
  expect(bridge.callsTo("lock_app")).toHaveLength(1);
  expect(storedCell(vault.groups)).toBe("old text");
});
