// The settings dialog and the change-password dialog against a fake bridge: theme and
// language at once, the minutes field, Save and Cancel, and the password checks.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { useState } from "react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { ThemeProvider } from "../../components/theme/ThemeProvider";
import { i18next } from "../../i18n";
import type { AppSettings } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { parseMinutes } from "./minutes";
import { SettingsDialog } from "./SettingsDialog";
import { spyOnToasts } from "../../test/toastSpies";

const stored: AppSettings = { theme: "light", language: "en", auto_lock_enabled: true, auto_lock_time: 7 };

let errors: MockInstance<typeof toast.error>;
let successes: MockInstance<typeof toast.success>;

function setup(settings: AppSettings = stored, handlers: Parameters<typeof installFakeBridge>[0] = {}) {
  const bridge = installFakeBridge({ save_settings: () => null, change_master_password: () => null, ...handlers });
  const saved: AppSettings[] = [];
  function Harness() {
    const [open, setOpen] = useState(true);
    const [current, setCurrent] = useState(settings);
    return (
      <ThemeProvider>
        <button type="button" onClick={() => setOpen(true)}>
          reopen
        </button>
        <SettingsDialog
          open={open}
          onOpenChange={setOpen}
          settings={current}
          onSettingsChange={(next) => {
            saved.push(next);
            setCurrent(next);
          }}
        />
      </ThemeProvider>
    );
  }
  render(<Harness />);
  const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
  return { bridge, saved, user };
}

const settingsDialog = () => screen.getByRole("dialog", { name: i18next.t("settings.title") });
const minutesField = () => document.getElementById("auto-lock-time") as HTMLInputElement | null;
const trigger = (id: string) => document.getElementById(id) as HTMLElement;

async function choose(user: ReturnType<typeof userEvent.setup>, selectId: string, option: string) {
  await user.click(trigger(selectId));
  await user.click(screen.getByRole("option", { name: option }));
}

async function enterMinutes(user: ReturnType<typeof userEvent.setup>, text: string) {
  await user.clear(minutesField()!);
  if (text !== "") {
    await user.type(minutesField()!, text);
  }
  await user.tab();
}

// The minutes field as WebKit draws it (seen in the real window): the typed text stays on
// screen while the field reports its own reading of it ("+12" as "12"), until the page
// writes the field's value.
function webkitNumberField(field: HTMLInputElement) {
  const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!;
  // React keeps its own accessor on the element; the page's writes go through it.
  const page = Object.getOwnPropertyDescriptor(field, "value") ?? native;
  let shown = field.value;
  Object.defineProperty(field, "value", {
    configurable: true,
    get: () => page.get!.call(field),
    set: (text: string) => {
      shown = String(text);
      page.set!.call(field, text);
    },
  });
  return {
    shown: () => shown,
    type(typed: string, reported: string) {
      act(() => field.focus());
      shown = typed;
      native.set!.call(field, reported);
      act(() => {
        field.dispatchEvent(new Event("input", { bubbles: true }));
      });
    },
    leave: () => act(() => field.blur()),
  };
}

const saveButton = () => within(settingsDialog()).getByRole("button", { name: i18next.t("common.save") });

beforeEach(async () => {
  await i18next.changeLanguage("en");
  document.documentElement.classList.remove("light", "dark");
  ({ errors, successes } = spyOnToasts());
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("parseMinutes", () => {
  it.each([
    { text: "30", minutes: 30 },
    { text: "1", minutes: 1 },
    { text: "59", minutes: 59 },
    { text: "12.7", minutes: 12 },
    { text: " +8abc", minutes: 8 },
    { text: "0", minutes: null },
    { text: "60", minutes: null },
    { text: "-5", minutes: null },
    { text: "", minutes: null },
    { text: "abc", minutes: null },
    { text: ".5", minutes: null },
  ])("reads '$text' as $minutes", ({ text, minutes }) => {
    expect(parseMinutes(text)).toBe(minutes);
  });
});

describe("SettingsDialog", () => {
  it("binds its labels to the controls and shows the current values", () => {
    setup();
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveAttribute("id", "theme-select");
    expect(screen.getByRole("combobox", { name: "Language" })).toHaveTextContent("English");
    expect(screen.getByRole("switch", { name: "Auto Lock" })).toBeChecked();
    expect(screen.getByLabelText("Inactivity Timeout (minutes)")).toBe(minutesField());
    expect(minutesField()).toHaveValue(7);
    expect(minutesField()).toHaveAttribute("min", "1");
    expect(minutesField()).toHaveAttribute("max", "59");
    // The theme select shows the switcher's own choice, not the stored value.
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent("System");
  });

  it.each([
    { typed: "30", kept: 30 },
    { typed: "12.7", kept: 12 },
    { typed: "0", kept: 7 },
    { typed: "60", kept: 7 },
    { typed: "-5", kept: 7 },
    { typed: "", kept: 7 },
  ])("takes '$typed' in the minutes field as $kept and saves it", async ({ typed, kept }) => {
    const { bridge, user } = setup();
    await enterMinutes(user, typed);
    expect(minutesField()).toHaveValue(kept);
    await user.click(saveButton());
    await waitFor(() => expect(bridge.callsTo("save_settings")).toHaveLength(1));
    expect(bridge.calls[0].args.settings).toEqual({ ...stored, auto_lock_time: kept });
  });

  it.each([
    { stored: 7, typed: "+12", reported: "12", shown: "12" },
    { stored: 7, typed: "007", reported: "007", shown: "7" },
    { stored: 7, typed: "+7", reported: "7", shown: "7" },
    // Refused, and the field's reading equals the kept minutes.
    { stored: 90, typed: "+90", reported: "90", shown: "90" },
  ])("shows '$typed' as '$shown' once the minutes field is left", async ({ stored: minutes, typed, reported, shown }) => {
    const { bridge, user } = setup({ ...stored, auto_lock_time: minutes });
    const field = webkitNumberField(minutesField()!);
    field.type(typed, reported);
    expect(field.shown()).toBe(typed);
    field.leave();
    expect(field.shown()).toBe(shown);
    await user.click(saveButton());
    await waitFor(() => expect(bridge.callsTo("save_settings")).toHaveLength(1));
    expect(bridge.calls[0].args.settings).toEqual({ ...stored, auto_lock_time: Number(shown) });
  });

  it("keeps a stored value outside 1 to 59 when an entry is refused, and saves it unchanged", async () => {
    const { bridge, user } = setup({ ...stored, auto_lock_time: 90 });
    expect(minutesField()).toHaveValue(90);
    await enterMinutes(user, "75");
    expect(minutesField()).toHaveValue(90);
    await user.click(saveButton());
    await waitFor(() => expect(bridge.callsTo("save_settings")).toHaveLength(1));
    expect(bridge.calls[0].args.settings).toEqual({ ...stored, auto_lock_time: 90 });
  });

  it("hides the minutes when the lock is switched off and saves false with the minutes kept", async () => {
    const { bridge, saved, user } = setup();
    await enterMinutes(user, "20");
    await user.click(screen.getByRole("switch", { name: "Auto Lock" }));
    expect(minutesField()).toBeNull();
    await user.click(saveButton());
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(bridge.calls[0].args.settings).toEqual({ ...stored, auto_lock_enabled: false, auto_lock_time: 20 });
    expect(saved[0]).toEqual({ ...stored, auto_lock_enabled: false, auto_lock_time: 20 });
    expect(successes.mock.calls).toEqual([["Completed successfully"]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("saves all four stored values when nothing was changed", async () => {
    const { bridge, saved, user } = setup();
    await user.click(saveButton());
    await waitFor(() => expect(saved).toEqual([stored]));
    expect(bridge.calls).toEqual([{ cmd: "save_settings", args: { settings: stored } }]);
  });

  it("shows a failed save and stays open with the working copy", async () => {
    const { bridge, saved, user } = setup(stored, {
      save_settings: () => {
        throw "IOエラー: settings.json に書けません";
      },
    });
    await enterMinutes(user, "33");
    await user.click(saveButton());
    await waitFor(() => expect(errors.mock.calls).toEqual([["IOエラー: settings.json に書けません"]]));
    expect(saved).toHaveLength(0);
    expect(settingsDialog()).toBeInTheDocument();
    expect(minutesField()).toHaveValue(33);
    expect(bridge.callsTo("save_settings")).toHaveLength(1);
  });

  it("disables Cancel and Save and reads Loading... while saving", async () => {
    const { bridge, saved, user } = setup();
    const pending = bridge.hold("save_settings");
    await user.click(saveButton());
    const dialog = settingsDialog();
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Loading..." })).toBeDisabled());
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toBeDisabled();
    pending.resolve(null);
    await waitFor(() => expect(saved).toHaveLength(1));
  });

  it("applies a chosen theme at once, and keeps it after a cancel without storing anything", async () => {
    const { bridge, saved, user } = setup();
    await choose(user, "theme-select", "Dark");
    expect(document.documentElement).toHaveClass("dark");
    expect(window.localStorage.getItem("theme")).toBe("dark");
    await user.click(within(settingsDialog()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.documentElement).toHaveClass("dark");
    expect(bridge.calls).toHaveLength(0);
    expect(saved).toHaveLength(0);

    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent("Dark");
  });

  it("switches the language at once; after a cancel the page keeps it but the next opening shows the stored one", async () => {
    await i18next.changeLanguage("ja");
    const { bridge, user } = setup({ ...stored, language: "ja" });
    expect(trigger("language-select")).toHaveTextContent("日本語");
    await choose(user, "language-select", "English");
    expect(i18next.language).toBe("en");
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(i18next.language).toBe("en");
    expect(screen.getByRole("combobox", { name: "Language" })).toHaveTextContent("日本語");
    expect(bridge.calls).toHaveLength(0);
  });

  it("saves a theme and a language chosen in this opening", async () => {
    const { bridge, user } = setup();
    await choose(user, "theme-select", "Dark");
    await choose(user, "language-select", "日本語");
    await user.click(within(settingsDialog()).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(bridge.callsTo("save_settings")).toHaveLength(1));
    expect(bridge.calls[0].args.settings).toEqual({ ...stored, theme: "dark", language: "ja" });
    expect(successes.mock.calls).toEqual([["処理が完了しました"]]);
  });
});

describe("ChangePasswordDialog", () => {
  async function openChange(user: ReturnType<typeof userEvent.setup>) {
    await user.click(screen.getByRole("button", { name: "Change Master Password" }));
    return screen.getAllByRole("dialog").at(-1)!;
  }

  async function fill(user: ReturnType<typeof userEvent.setup>, values: [string, string, string]) {
    const labels = ["Current Password", "New Password", "Confirm New Password"];
    for (const [index, value] of values.entries()) {
      if (value !== "") {
        await user.type(screen.getByLabelText(labels[index]), value);
      }
    }
  }

  it("opens above the settings, named twice, with the current password focused", async () => {
    const { user } = setup();
    const dialog = await openChange(user);
    expect(dialog).toHaveAccessibleName("Change Master Password");
    expect(dialog).toHaveAccessibleDescription("Change Master Password");
    expect(screen.getByLabelText("Current Password")).toHaveAttribute("id", "curr-pwd");
    expect(screen.getByLabelText("Current Password")).toHaveFocus();
    expect(screen.getByLabelText("New Password")).toHaveAttribute("id", "new-pwd");
    expect(screen.getByLabelText("Confirm New Password")).toHaveAttribute("id", "new-pwd-confirm");
  });

  it.each([
    { name: "an empty current password", values: ["", "abcd", "abcd"], problem: "Please enter a password" },
    { name: "an empty new password", values: ["old", "", ""], problem: "Please enter a password" },
    { name: "a three-character new password", values: ["old", "abc", "abc"], problem: "Password must be at least 4 characters" },
    { name: "an empty confirmation", values: ["old", "abcd", ""], problem: "Passwords do not match" },
  ] as const)("refuses $name without a command", async ({ values, problem }) => {
    const { bridge, user } = setup();
    await openChange(user);
    await fill(user, [...values]);
    await user.keyboard("{Enter}");
    expect(errors.mock.calls).toEqual([[problem]]);
    expect(bridge.calls).toHaveLength(0);
  });

  it("changes the password, empties its fields and returns to the settings", async () => {
    const { bridge, user } = setup();
    await openChange(user);
    await fill(user, ["o", "same", "same"]);
    await user.click(screen.getByRole("button", { name: "Change Password" }));
    await waitFor(() => expect(successes.mock.calls).toEqual([["Master password changed successfully"]]));
    expect(bridge.calls).toEqual([{ cmd: "change_master_password", args: { currentPassword: "o", newPassword: "same" } }]);
    expect(screen.queryByRole("dialog", { name: "Change Master Password" })).toBeNull();
    expect(settingsDialog()).toBeInTheDocument();
    await openChange(user);
    for (const label of ["Current Password", "New Password", "Confirm New Password"]) {
      expect(screen.getByLabelText(label)).toHaveValue("");
    }
  });

  it("shows a wrong current password's native text and keeps the fields", async () => {
    const { user } = setup(stored, {
      change_master_password: () => {
        throw "パスワードが一致しません";
      },
    });
    await openChange(user);
    await fill(user, ["bad", "newpass", "newpass"]);
    await user.keyboard("{Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([["パスワードが一致しません"]]));
    expect(screen.getByRole("dialog", { name: "Change Master Password" })).toBeInTheDocument();
    expect(screen.getByLabelText("Current Password")).toHaveValue("bad");
    expect(screen.getByRole("button", { name: "Change Password" })).toBeEnabled();
  });

  it("keeps the typed texts when closed without success, and disables all while busy", async () => {
    const { bridge, user } = setup();
    await openChange(user);
    await fill(user, ["cur", "next1", "next"]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Change Master Password" })).toBeNull();
    expect(settingsDialog()).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Change Master Password" })).toHaveFocus();
    await openChange(user);
    expect(screen.getByLabelText("Current Password")).toHaveValue("cur");
    expect(screen.getByLabelText("Confirm New Password")).toHaveValue("next");

    const pending = bridge.hold("change_master_password");
    await user.type(screen.getByLabelText("Confirm New Password"), "1{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Loading..." })).toBeDisabled());
    for (const label of ["Current Password", "New Password", "Confirm New Password"]) {
      expect(screen.getByLabelText(label)).toBeDisabled();
    }
    pending.resolve(null);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Change Master Password" })).toBeNull());
    expect(bridge.calls[0].args).toEqual({ currentPassword: "cur", newPassword: "next1" });
  });
});
