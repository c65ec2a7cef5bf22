// Test set-up: DOM matchers, the translation tables, the layout stubs the primitives
// need under jsdom, and a clean page between tests.
import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { initI18n } from "../i18n";
import { installLayoutStubs } from "./layoutStubs";

initI18n();
installLayoutStubs();

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.webkit;
});
