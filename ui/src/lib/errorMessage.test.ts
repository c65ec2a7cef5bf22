import { describe, expect, it } from "vitest";
import { errorMessage } from "./errorMessage";

describe("errorMessage", () => {
  it.each([
    { name: "an error object", value: new TypeError("boom"), text: "boom" },
    { name: "a text", value: "暗号エラー: bad tag", text: "暗号エラー: bad tag" },
    { name: "an empty text", value: "", text: "" },
    { name: "an object with a message", value: { message: "m", error: "e" }, text: "m" },
    { name: "an object with an error text only", value: { message: 5, error: "e" }, text: "e" },
    { name: "an object with neither as text", value: { message: 1 }, text: "[object Object]" },
    { name: "null", value: null, text: "null" },
    { name: "undefined", value: undefined, text: "undefined" },
    { name: "a number", value: 42, text: "42" },
    { name: "a list", value: ["a", "b"], text: "a,b" },
    { name: "an object without prototype", value: Object.create(null), text: "[object Object]" },
  ])("gives the display text of $name", ({ value, text }) => {
    expect(errorMessage(value)).toBe(text);
  });
});
