// One operation per native command, with the commands' exact argument keys.
// Nothing is caught here: a rejection reaches the caller unchanged.
import { invoke } from "./bridge";
import type { AppSettings, Group } from "./types";

export const nativeApi = {
  isMasterPasswordSet: () => invoke<boolean>("is_master_password_set"),
  setMasterPassword: async (password: string): Promise<void> => {
    await invoke<unknown>("set_master_password", { password });
  },
  verifyMasterPassword: (password: string) => invoke<boolean>("verify_master_password", { password }),
  changeMasterPassword: async (currentPassword: string, newPassword: string): Promise<void> => {
    await invoke<unknown>("change_master_password", { currentPassword, newPassword });
  },
  lockApp: async (): Promise<void> => {
    await invoke<unknown>("lock_app");
  },
  getGroups: () => invoke<Group[]>("get_groups"),
  saveGroups: async (groups: Group[]): Promise<void> => {
    await invoke<unknown>("save_groups", { groups });
  },
  exportData: (exportPassword: string) => invoke<string>("export_data", { exportPassword }),
  importData: (importPassword: string, rawContent: string) =>
    invoke<Group[]>("import_data", { importPassword, rawContent }),
  getSettings: () => invoke<AppSettings>("get_settings"),
  saveSettings: async (settings: AppSettings): Promise<void> => {
    await invoke<unknown>("save_settings", { settings });
  },
};
