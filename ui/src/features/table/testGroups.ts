// Small groups for the table tests, frozen so that an edit in place fails loudly.
import type { Group } from "../../lib/types";

export function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) {
      deepFreeze(inner);
    }
  }
  return value;
}

export function vaultGroup(): Group {
  return deepFreeze<Group>({
    id: "g1",
    name: "Web accounts",
    columns: [
      { id: "site", name: "Site" },
      { id: "user", name: "User", isPassword: false },
      { id: "pass", name: "Password", isPassword: true },
    ],
    rows: [
      { id: "r1", cells: { site: "Mail", user: "alice", pass: "Hunter2" } },
      { id: "r2", cells: { site: "Bank", user: "bob" } },
      { id: "r3", cells: { site: "Shop Online", pass: "xyz" } },
      { id: "r4", cells: {} },
    ],
  });
}

export const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
