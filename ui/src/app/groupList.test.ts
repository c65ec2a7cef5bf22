// Ids of a new group and the selection rules of the group operations.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Group } from "../lib/types";
import { makeGroup, selectionAfterDelete, selectionAfterRead, shownGroup } from "./groupList";

const group = (id: string): Group => ({ id, name: id, columns: [], rows: [] });

afterEach(() => {
  vi.restoreAllMocks();
});

describe("makeGroup", () => {
  it.each([
    { random: 0.123456789, suffix: "4fzzz" },
    { random: 0.5, suffix: "i" },
    { random: 0, suffix: "" },
  ])("takes up to five base-36 characters of $random", ({ random, suffix }) => {
    vi.spyOn(Math, "random").mockReturnValue(random);
    // The clock is read once for each id.
    vi.spyOn(Date, "now").mockReturnValueOnce(1000).mockReturnValueOnce(1001).mockReturnValueOnce(1002);
    expect(makeGroup("Web", "Title", "Content")).toEqual({
      id: `grp-1000-${suffix}`,
      name: "Web",
      columns: [
        { id: "col-1001-1", name: "Title", isPassword: false },
        { id: "col-1002-2", name: "Content", isPassword: false },
      ],
      rows: [],
    });
  });
});

describe("selection", () => {
  const list = [group("a"), group("b")];

  it.each([
    { read: list, selected: "", after: "a" },
    { read: list, selected: "b", after: "b" },
    { read: list, selected: "gone", after: "a" },
    { read: [], selected: "gone", after: "gone" },
  ])("after reading $read.length groups with '$selected' selected: '$after'", ({ read, selected, after }) => {
    expect(selectionAfterRead(read, selected)).toBe(after);
  });

  it.each([
    { remaining: [group("b")], deleted: "a", selected: "a", after: "b" },
    { remaining: [group("a")], deleted: "b", selected: "a", after: "a" },
    { remaining: [], deleted: "a", selected: "a", after: "" },
  ])("after deleting $deleted with $selected selected: '$after'", ({ remaining, deleted, selected, after }) => {
    expect(selectionAfterDelete(remaining, deleted, selected)).toBe(after);
  });

  it("shows the selected group, else the first", () => {
    expect(shownGroup(list, "b")?.id).toBe("b");
    expect(shownGroup(list, "")?.id).toBe("a");
    expect(shownGroup([], "a")).toBeUndefined();
  });
});
