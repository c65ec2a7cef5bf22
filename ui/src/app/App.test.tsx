// App's views and sequences against a fake native bridge; the screens are stand-ins
// that expose the properties App gives them.
import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n";
import type { AppSettings, Group } from "../lib/types";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { App } from "./App";

const props = vi.hoisted(() => ({}) as Record<string, Record<string, any>>);

vi.mock("../features/setup/SetupScreen", () => ({
  SetupScreen: (p: Record<string, unknown>) => {
    props.setup = p;
    return <div>setup screen</div>;
  },
}));
vi.mock("../features/lock/LockScreen", () => ({
  LockScreen: (p: Record<string, unknown>) => {
    props.lock = p;
    return <div>lock screen</div>;
  },
}));
vi.mock("../features/sidebar/AppHeader", () => ({
  AppHeader: (p: Record<string, unknown>) => {
    props.header = p;
    return <div>header</div>;
  },
}));
vi.mock("../features/sidebar/GroupSidebar", () => ({
  GroupSidebar: (p: { groups: Group[]; selectedGroupId: string }) => {
    props.sidebar = p;
    return (
      <ul aria-label="groups" data-selected={p.selectedGroupId}>
        {p.groups.map((g) => (
          <li key={g.id}>{g.name}</li>
        ))}
      </ul>
    );
  },
}));
vi.mock("../features/table/TableEditor", () => ({
  TableEditor: (p: { group: Group }) => {
    props.editor = p;
    return <div data-testid="editor">{p.group.name}</div>;
  },
}));
vi.mock("../features/settings/SettingsDialog", () => ({
  SettingsDialog: (p: { open: boolean }) => {
    props.settings = p;
    return p.open ? <div>settings dialog</div> : null;
  },
}));
vi.mock("../features/backup/ExportDialog", () => ({
  ExportDialog: (p: { open: boolean }) => (p.open ? <div>export dialog</div> : null),
}));
vi.mock("../features/updater/UpdateDialog", () => ({
  UpdateDialog: (p: { open: boolean }) => {
    props.update = p;
    return p.open ? <div>update dialog</div> : null;
  },
}));
vi.mock("../features/backup/ImportDialog", () => ({
  ImportDialog: (p: Record<string, unknown>) => {
    props.import = p;
    return null;
  },
}));

const settingsRecord = (overrides: Partial<AppSettings> = {}): AppSettings => ({
  theme: "system",
  language: "ja",
  auto_lock_enabled: true,
  auto_lock_time: 5,
  ...overrides,
});

const groupA: Group = { id: "a", name: "Alpha", columns: [], rows: [] };
const groupB: Group = { id: "b", name: "Beta", columns: [], rows: [] };
const groupC: Group = { id: "c", name: "Gamma", columns: [], rows: [] };

let bridge: FakeBridge;
let consoleError: ReturnType<typeof vi.spyOn>;

function vaultBridge(stored: Group[] = [groupA, groupB], passwordSet = true): FakeBridge {
  return installFakeBridge({
    is_master_password_set: () => passwordSet,
    get_settings: () => settingsRecord(),
    get_groups: () => stored,
    save_groups: () => null,
    lock_app: () => null,
    "plugin:updater|check": () => null,
  });
}

async function renderUnlocked(): Promise<void> {
  render(<App />);
  await screen.findByText("lock screen");
  await act(async () => props.lock.onUnlock());
  await waitFor(() => expect(props.sidebar.groups.length).toBeGreaterThan(0));
}

const toastTexts = () => Array.from(document.querySelectorAll("[data-sonner-toast]")).map((n) => n.textContent);

beforeEach(async () => {
  for (const key of Object.keys(props)) {
    delete props[key];
  }
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  await i18next.changeLanguage("ja");
});

afterEach(() => {
  consoleError.mockRestore();
});

describe("views", () => {
  it("shows the loading view until is_master_password_set answers", async () => {
    bridge = vaultBridge();
    const answer = bridge.hold("is_master_password_set");
    render(<App />);
    expect(screen.getByTestId("app-loading")).toHaveTextContent("読み込み中...");
    await act(async () => answer.resolve(false));
    expect(await screen.findByText("setup screen")).toBeInTheDocument();
    expect(screen.queryByTestId("app-loading")).toBeNull();
    expect(props.setup.open).toBe(true);
  });

  it("leaves the loading view without waiting for get_settings", async () => {
    bridge = vaultBridge();
    bridge.hold("get_settings");
    render(<App />);
    expect(await screen.findByText("lock screen")).toBeInTheDocument();
  });

  it("goes from set-up to the main view and never back", async () => {
    bridge = vaultBridge([groupA], false);
    render(<App />);
    await screen.findByText("setup screen");
    await act(async () => props.setup.onSuccess());
    expect(await screen.findByTestId("app-root")).toBeInTheDocument();
    expect(await screen.findByTestId("editor")).toHaveTextContent("Alpha");
    await act(async () => props.header.onLock());
    expect(await screen.findByText("lock screen")).toBeInTheDocument();
    expect(screen.queryByText("setup screen")).toBeNull();
  });

  it("shows the fixed text when the vault has no group and leaves the selection as it was", async () => {
    bridge = vaultBridge([]);
    render(<App />);
    await screen.findByText("lock screen");
    await act(async () => props.lock.onUnlock());
    await waitFor(() => expect(bridge.callsTo("get_groups")).toHaveLength(1));
    expect(screen.getByText("グループを選択してください")).toBeInTheDocument();
    expect(props.sidebar.selectedGroupId).toBe("");
  });
});

describe("update dialog", () => {
  it("offers a found update in every view but the loading view and dismisses it for good", async () => {
    bridge = vaultBridge();
    const offer = { rid: 9, version: "0.2.0", currentVersion: "0.1.6", body: "", date: "", rawJson: {} };
    bridge.on("plugin:updater|check", () => offer);
    bridge.on("plugin:resources|close", () => null);
    const status = bridge.hold("is_master_password_set");
    render(<App />);
    await waitFor(() => expect(bridge.callsTo("plugin:updater|check")).toHaveLength(1));
    expect(screen.queryByText("update dialog")).toBeNull();
    await act(async () => status.resolve(true));
    expect(await screen.findByText("update dialog")).toBeInTheDocument();
    expect(props.update.update).toEqual(offer);
    await act(async () => props.update.onClose());
    expect(screen.queryByText("update dialog")).toBeNull();
    expect(bridge.callsTo("plugin:resources|close")).toEqual([{ cmd: "plugin:resources|close", args: { rid: 9 } }]);
    await act(async () => props.lock.onUnlock());
    expect(await screen.findByTestId("app-root")).toBeInTheDocument();
    expect(screen.queryByText("update dialog")).toBeNull();
  });
});

describe("start sequence", () => {
  it("starts the update check, then asks the password status and the settings, with empty arguments", async () => {
    bridge = vaultBridge();
    render(<App />);
    await waitFor(() => expect(bridge.callsTo("get_settings")).toHaveLength(1));
    expect(bridge.calls).toEqual([
      { cmd: "plugin:updater|check", args: {} },
      { cmd: "is_master_password_set", args: {} },
      { cmd: "get_settings", args: {} },
    ]);
  });

  it.each([
    { failing: "is_master_password_set", view: "app-loading" },
    { failing: "get_settings", view: null },
  ])("stops at a failing $failing with a console line and an error toast", async ({ failing, view }) => {
    bridge = vaultBridge();
    bridge.on(failing, () => {
      throw "設定エラー: broken";
    });
    render(<App />);
    await waitFor(() => expect(toastTexts()).toContain("設定エラー: broken"));
    expect(consoleError).toHaveBeenCalledWith("初期化エラー:", "設定エラー: broken");
    if (view) {
      expect(screen.getByTestId(view)).toBeInTheDocument();
      expect(bridge.callsTo("get_settings")).toHaveLength(0);
    }
  });

  it.each([
    { language: "en-GB", shown: "en-GB", loading: "Loading..." },
    { language: "fr", shown: "fr", loading: "読み込み中..." },
    { language: "", shown: "ja", loading: "読み込み中..." },
  ])("applies the settings' language $language", async ({ language, shown, loading }) => {
    bridge = vaultBridge();
    bridge.on("get_settings", () => settingsRecord({ language }));
    render(<App />);
    await waitFor(() => expect(bridge.callsTo("get_settings")).toHaveLength(1));
    await waitFor(() => expect(i18next.language).toBe(shown));
    expect(i18next.t("common.loading")).toBe(loading);
  });
});

describe("unlock and lock", () => {
  it("reads the groups once per unlock and selects the first group at the first unlock", async () => {
    bridge = vaultBridge([groupA, groupB]);
    await renderUnlocked();
    expect(bridge.callsTo("get_groups")).toEqual([{ cmd: "get_groups", args: {} }]);
    expect(props.sidebar.selectedGroupId).toBe("a");
    expect(screen.getByTestId("editor")).toHaveTextContent("Alpha");
  });

  it("keeps the selected group across a lock and empties the list on lock", async () => {
    bridge = vaultBridge([groupA, groupB]);
    await renderUnlocked();
    act(() => props.sidebar.onSelectGroup("b"));
    await act(async () => props.header.onLock());
    await screen.findByText("lock screen");
    expect(bridge.callsTo("lock_app")).toEqual([{ cmd: "lock_app", args: {} }]);

    const readAgain = bridge.hold("get_groups");
    await act(async () => props.lock.onUnlock());
    // The main view shows at once with the emptied list.
    expect(props.sidebar.groups).toEqual([]);
    await act(async () => readAgain.resolve([groupA, groupB]));
    await waitFor(() => expect(props.sidebar.selectedGroupId).toBe("b"));
    expect(screen.getByTestId("editor")).toHaveTextContent("Beta");
  });

  it("locks with the list emptied even when lock_app fails, with a console line and no toast", async () => {
    bridge = vaultBridge();
    bridge.on("lock_app", () => {
      throw "ロック失敗";
    });
    await renderUnlocked();
    await act(async () => props.header.onLock());
    expect(await screen.findByText("lock screen")).toBeInTheDocument();
    expect(consoleError).toHaveBeenCalledWith("ロック処理エラー:", "ロック失敗");
    expect(toastTexts()).not.toContain("ロック失敗");
  });

  it("drops a group list that arrives after the vault was locked", async () => {
    bridge = vaultBridge();
    render(<App />);
    await screen.findByText("lock screen");
    const late = bridge.hold("get_groups");
    await act(async () => props.lock.onUnlock());
    await act(async () => props.header.onLock());
    await act(async () => late.resolve([groupA]));
    await screen.findByText("lock screen");
    bridge.hold("get_groups");
    await act(async () => props.lock.onUnlock());
    expect(props.sidebar.groups).toEqual([]);
  });

  it("reopens a dialog that was open when the vault locked", async () => {
    bridge = vaultBridge();
    await renderUnlocked();
    act(() => props.header.onOpenSettings());
    act(() => props.header.onOpenExport());
    expect(screen.getByText("settings dialog")).toBeInTheDocument();
    await act(async () => props.header.onLock());
    await act(async () => props.lock.onUnlock());
    expect(screen.getByText("settings dialog")).toBeInTheDocument();
    expect(screen.getByText("export dialog")).toBeInTheDocument();
  });
});

describe("a failed group read", () => {
  it("stays unlocked, toasts, and never saves the list it could not read", async () => {
    bridge = vaultBridge();
    bridge.on("get_groups", () => {
      throw "復号エラー: tag mismatch";
    });
    render(<App />);
    await screen.findByText("lock screen");
    await act(async () => props.lock.onUnlock());
    await waitFor(() => expect(toastTexts()).toContain("復号エラー: tag mismatch"));
    expect(consoleError).toHaveBeenCalledWith("グループ取得失敗:", "復号エラー: tag mismatch");
    expect(screen.getByTestId("app-root")).toBeInTheDocument();
    expect(props.sidebar.readOnly).toBe(true);

    act(() => props.sidebar.onAddGroup("New"));
    expect(bridge.callsTo("save_groups")).toHaveLength(0);
    expect(props.sidebar.groups).toEqual([]);

    // An import hands over a list the vault now holds, so changes are allowed again.
    act(() => props.import.onImportSuccess([groupC]));
    expect(props.sidebar.readOnly).toBe(false);
    expect(props.sidebar.selectedGroupId).toBe("c");
    act(() => props.sidebar.onRenameGroup("c", "G"));
    expect(bridge.callsTo("save_groups")).toHaveLength(1);
  });
});

describe("group operations", () => {
  it("adds a group with two columns named in the active language and selects it", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1700000000000);
    vi.spyOn(Math, "random").mockReturnValue(0.123456789);
    bridge = vaultBridge([groupA]);
    await renderUnlocked();
    await act(async () => i18next.changeLanguage("en"));
    act(() => props.sidebar.onAddGroup("Cards"));
    const expected: Group = {
      id: "grp-1700000000000-4fzzz",
      name: "Cards",
      columns: [
        { id: "col-1700000000000-1", name: "Title", isPassword: false },
        { id: "col-1700000000000-2", name: "Content", isPassword: false },
      ],
      rows: [],
    };
    expect(bridge.callsTo("save_groups")).toEqual([{ cmd: "save_groups", args: { groups: [groupA, expected] } }]);
    expect(props.sidebar.selectedGroupId).toBe(expected.id);
    vi.restoreAllMocks();
    consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it.each([
    { name: "rename", run: () => props.sidebar.onRenameGroup("b", "B2"), list: [groupA, { ...groupB, name: "B2" }, groupC], selected: "a" },
    { name: "delete another", run: () => props.sidebar.onDeleteGroup("b"), list: [groupA, groupC], selected: "a" },
    { name: "delete the selected", run: () => props.sidebar.onDeleteGroup("a"), list: [groupB, groupC], selected: "b" },
    {
      name: "update",
      run: () => props.editor.onUpdateGroup({ ...groupA, rows: [{ id: "r", cells: {} }] }),
      list: [{ ...groupA, rows: [{ id: "r", cells: {} }] }, groupB, groupC],
      selected: "a",
    },
  ])("$name saves the whole new list and sets the selection", async ({ run, list, selected }) => {
    bridge = vaultBridge([groupA, groupB, groupC]);
    await renderUnlocked();
    act(() => run());
    expect(bridge.callsTo("save_groups")).toEqual([{ cmd: "save_groups", args: { groups: list } }]);
    expect(props.sidebar.groups).toEqual(list);
    expect(props.sidebar.selectedGroupId).toBe(selected);
  });

  it("deleting the only group leaves an empty selection", async () => {
    bridge = vaultBridge([groupA]);
    await renderUnlocked();
    act(() => props.sidebar.onDeleteGroup("a"));
    expect(props.sidebar.selectedGroupId).toBe("");
    expect(screen.getByText("グループを選択してください")).toBeInTheDocument();
  });

  it("keeps a change on screen after a failed save and sends quick changes without waiting", async () => {
    bridge = vaultBridge([groupA, groupB]);
    await renderUnlocked();
    const first = bridge.hold("save_groups");
    act(() => props.sidebar.onRenameGroup("a", "A1"));
    act(() => props.sidebar.onRenameGroup("b", "B1"));
    const sent = bridge.callsTo("save_groups").map((c) => c.args.groups);
    expect(sent).toEqual([
      [{ ...groupA, name: "A1" }, groupB],
      [{ ...groupA, name: "A1" }, { ...groupB, name: "B1" }],
    ]);
    await act(async () => first.reject("保存エラー: disk full"));
    await waitFor(() => expect(toastTexts()).toContain("保存エラー: disk full"));
    expect(props.sidebar.groups.map((g: Group) => g.name)).toEqual(["A1", "B1"]);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("shows the lock screen, list dropped, when a save or a restore finds the session ended", async () => {
    for (const end of ["save", "restore"] as const) {
      bridge = vaultBridge([groupA, groupB]);
      bridge.on("save_groups", () => {
        throw "認証セッションが無効またはロックされています";
      });
      const { unmount } = render(<App />);
      await screen.findByText("lock screen");
      await act(async () => props.lock.onUnlock());
      await waitFor(() => expect(props.sidebar.groups.length).toBeGreaterThan(0));
      if (end === "save") {
        act(() => props.sidebar.onRenameGroup("a", "A1"));
        await waitFor(() => expect(toastTexts()).toContain("認証セッションが無効またはロックされています"));
      } else {
        await act(async () => props.import.onSessionLost());
      }
      await screen.findByText("lock screen");
      expect(bridge.callsTo("lock_app")).toHaveLength(1);
      // The next unlock reads the vault as the other window left it.
      await act(async () => props.lock.onUnlock());
      await waitFor(() => expect(bridge.callsTo("get_groups")).toHaveLength(2));
      unmount();
    }
  });

  it("takes an import's list without saving it again and selects its first group", async () => {
    bridge = vaultBridge([groupA]);
    await renderUnlocked();
    act(() => props.import.onImportSuccess([groupB, groupC]));
    expect(props.sidebar.groups).toEqual([groupB, groupC]);
    expect(props.sidebar.selectedGroupId).toBe("b");
    expect(bridge.callsTo("save_groups")).toHaveLength(0);
  });
});

describe("toasts", () => {
  it("keeps a toast raised just before the view changes", async () => {
    bridge = vaultBridge();
    bridge.on("lock_app", () => null);
    await renderUnlocked();
    bridge.on("save_groups", () => {
      throw "保存エラー: late";
    });
    act(() => props.sidebar.onRenameGroup("a", "x"));
    await act(async () => props.header.onLock());
    await screen.findByText("lock screen");
    await waitFor(() => expect(toastTexts()).toContain("保存エラー: late"));
  });
});

describe("inactivity lock", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    { enabled: true, minutes: 1, locks: true },
    { enabled: false, minutes: 1, locks: false },
    { enabled: true, minutes: 0, locks: false },
  ])("auto_lock_enabled $enabled with $minutes minutes locks: $locks", async ({ enabled, minutes, locks }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    bridge = vaultBridge();
    bridge.on("get_settings", () => settingsRecord({ auto_lock_enabled: enabled, auto_lock_time: minutes }));
    render(<App />);
    await waitFor(() => expect(bridge.callsTo("get_settings")).toHaveLength(1));
    // Locked: no timer runs before the unlock.
    await act(async () => vi.advanceTimersByTime(120_000));
    expect(bridge.callsTo("lock_app")).toHaveLength(0);
    await act(async () => props.lock.onUnlock());
    await act(async () => vi.advanceTimersByTime(59_000));
    expect(bridge.callsTo("lock_app")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(bridge.callsTo("lock_app")).toHaveLength(locks ? 1 : 0);
    if (locks) {
      expect(await screen.findByText("lock screen")).toBeInTheDocument();
    }
  });
});
