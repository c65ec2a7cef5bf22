// Test set-up: DOM matchers, the translation tables, and a clean page between tests.
import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { initI18n } from "../i18n";

initI18n();

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.webkit;
});
