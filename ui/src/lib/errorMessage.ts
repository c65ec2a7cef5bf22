// Display text for a caught value; native failures arrive as texts and show verbatim, a failure
// of the bridge itself as a text of the tables.
import { i18next } from "../i18n";
import { BridgeFailure } from "./bridge";

export function errorMessage(value: unknown): string {
  if (value instanceof BridgeFailure) {
    return i18next.t(value.textKey);
  }
  if (value instanceof Error) {
    return value.message;
  }
  if (typeof value === "string") {
    return value;
  }
  if (value !== null && typeof value === "object") {
    const record = value as { message?: unknown; error?: unknown };
    if (typeof record.message === "string") {
      return record.message;
    }
    if (typeof record.error === "string") {
      return record.error;
    }
  }
  try {
    return String(value);
  } catch {
    // An object without a prototype has no text conversion of its own.
    return Object.prototype.toString.call(value);
  }
}
