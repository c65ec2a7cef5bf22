// Each operation invokes its command by name with the exact argument keys.
import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { nativeApi } from "./nativeApi";
import type { AppSettings, Group } from "./types";

const groups: Group[] = [{ id: "g1", name: "Web", columns: [{ id: "c1", name: "Title", isPassword: true }], rows: [] }];
const settings: AppSettings = { theme: "dark", language: "en", auto_lock_enabled: false, auto_lock_time: 12 };

const cases: Array<{ call: () => Promise<unknown>; cmd: string; args: Record<string, unknown>; answer: unknown; result: unknown }> = [
  { call: () => nativeApi.isMasterPasswordSet(), cmd: "is_master_password_set", args: {}, answer: true, result: true },
  { call: () => nativeApi.setMasterPassword("pw1"), cmd: "set_master_password", args: { password: "pw1" }, answer: null, result: undefined },
  { call: () => nativeApi.verifyMasterPassword("pw2"), cmd: "verify_master_password", args: { password: "pw2" }, answer: false, result: false },
  {
    call: () => nativeApi.changeMasterPassword("old", "new"),
    cmd: "change_master_password",
    args: { currentPassword: "old", newPassword: "new" },
    answer: null,
    result: undefined,
  },
  { call: () => nativeApi.lockApp(), cmd: "lock_app", args: {}, answer: null, result: undefined },
  { call: () => nativeApi.getGroups(), cmd: "get_groups", args: {}, answer: groups, result: groups },
  { call: () => nativeApi.saveGroups(groups), cmd: "save_groups", args: { groups }, answer: null, result: undefined },
  { call: () => nativeApi.exportData("ex"), cmd: "export_data", args: { exportPassword: "ex" }, answer: "{backup}", result: "{backup}" },
  {
    call: () => nativeApi.importData("im", "{raw}"),
    cmd: "import_data",
    args: { importPassword: "im", rawContent: "{raw}" },
    answer: groups,
    result: groups,
  },
  { call: () => nativeApi.getSettings(), cmd: "get_settings", args: {}, answer: settings, result: settings },
  { call: () => nativeApi.saveSettings(settings), cmd: "save_settings", args: { settings }, answer: null, result: undefined },
];

describe("nativeApi", () => {
  it.each(cases)("$cmd is invoked with its exact arguments", async ({ call, cmd, args, answer, result }) => {
    const bridge = installFakeBridge({ [cmd]: () => answer });
    await expect(call()).resolves.toEqual(result);
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it.each(cases)("$cmd passes a rejection through unchanged", async ({ call, cmd }) => {
    installFakeBridge({
      [cmd]: () => {
        throw "セッションが無効です";
      },
    });
    await expect(call()).rejects.toBe("セッションが無効です");
  });
});
