// The editor's smaller parts: new ids and the drawn part of a long table.
import { describe, expect, it, vi } from "vitest";
import { newId, newIdForTests } from "./newId";
import { estimatedRowHeight, overscanRows, rowWindow, windowThreshold } from "./useRowWindow";
import { uuidV4 } from "./testGroups";

describe("newId", () => {
  it("gives distinct version-4 UUIDs, also where randomUUID is missing", () => {
    const made = [newId(), newId(), newIdForTests.fromRandomBytes(), newIdForTests.fromRandomBytes()];
    for (const id of made) {
      expect(id).toMatch(uuidV4);
    }
    expect(new Set(made).size).toBe(made.length);
  });

  it("sets the version and variant bits whatever the random bytes are", () => {
    for (const fill of [0x00, 0xff]) {
      const spy = vi.spyOn(crypto, "getRandomValues").mockImplementation((array) => {
        (array as Uint8Array).fill(fill);
        return array;
      });
      expect(newIdForTests.fromRandomBytes()).toMatch(uuidV4);
      spy.mockRestore();
    }
  });
});

describe("rowWindow", () => {
  const h = estimatedRowHeight;
  it.each([
    { name: "a short table whole", count: windowThreshold, top: 5000, start: 0, end: windowThreshold },
    { name: "the top of a long table", count: 5000, top: 0, start: 0, end: Math.ceil(570 / h) + overscanRows },
    { name: "the middle", count: 5000, top: 100 * h, start: 100 - overscanRows, end: 100 + Math.ceil(570 / h) + overscanRows },
    { name: "the end", count: 5000, top: 4995 * h, start: 4995 - overscanRows, end: 5000 },
    { name: "past the end after a search shortened it", count: 300, top: 4995 * h, start: 300, end: 300 },
  ])("draws $name", ({ count, top, start, end }) => {
    const drawn = rowWindow(count, top, 570, h);
    expect([drawn.start, drawn.end]).toEqual([start, end]);
    // The spacers and the drawn rows always add up to the whole table.
    expect(drawn.spaceBefore + (drawn.end - drawn.start) * h + drawn.spaceAfter).toBe(count * h);
  });
});
