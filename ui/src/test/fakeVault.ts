// An in-memory vault behind the fake bridge, answering from an unlock to a lock as the native
// side does: a save needs the session, and a failing disk can be switched on.
import type { Group } from "../lib/types";
import { sessionInvalidText } from "../lib/sessionTexts";
import { type CommandHandler, type FakeBridge, installFakeBridge } from "./fakeBridge";

export interface FakeVault {
  password: string | null;
  unlocked: boolean;
  failSaves: boolean;
  groups: Group[];
}

export interface FakeVaultOptions {
  password?: string | null;
  groups?: Group[];
  settings?: Record<string, unknown>;
  // Further commands, or other answers to these.
  handlers?: (vault: FakeVault) => Record<string, CommandHandler>;
}

export function installFakeVault(options: FakeVaultOptions = {}): { bridge: FakeBridge; vault: FakeVault } {
  const vault: FakeVault = {
    password: options.password === undefined ? "pass" : options.password,
    unlocked: false,
    failSaves: false,
    groups: options.groups ?? [],
  };
  const settings = { theme: "system", language: "en", auto_lock_enabled: true, auto_lock_time: 5, ...options.settings };
  const bridge = installFakeBridge({
    is_master_password_set: () => vault.password !== null,
    get_settings: () => settings,
    verify_master_password: ({ password }) => {
      vault.unlocked = vault.password !== null && password === vault.password;
      return vault.unlocked;
    },
    get_groups: () => vault.groups,
    save_groups: ({ groups }) => {
      if (!vault.unlocked) {
        throw sessionInvalidText;
      }
      if (vault.failSaves) {
        throw "IOエラー: disk full";
      }
      vault.groups = groups as Group[];
      return null;
    },
    lock_app: () => {
      vault.unlocked = false;
      return null;
    },
    "plugin:updater|check": () => null,
    ...options.handlers?.(vault),
  });
  return { bridge, vault };
}
