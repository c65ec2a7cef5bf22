// The vault records as the native commands send and receive them.

export interface Column {
  id: string;
  name: string;
  isPassword?: boolean;
}

export interface Row {
  id: string;
  // Keyed by column id, which may be any text ("__proto__" too): read and write it only
  // through features/table/cells.ts.
  cells: Record<string, string>;
}

export interface Group {
  id: string;
  name: string;
  columns: Column[];
  rows: Row[];
}

export interface AppSettings {
  theme: string;
  language: string;
  auto_lock_enabled: boolean;
  auto_lock_time: number;
}

export const defaultSettings: AppSettings = {
  theme: "system",
  language: "ja",
  auto_lock_enabled: true,
  auto_lock_time: 5,
};
