// Builds the page into dist/: index.html, one script, one style sheet and icon.svg,
// nothing inline, so the page runs under the window's strict content-security policy.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

const here = dirname(fileURLToPath(import.meta.url));
const projectIcon = resolve(here, "../icons/icon.svg");

// The application icon is drawn once, in icons/; the page ships the same file.
function projectIconPlugin(): Plugin {
  return {
    name: "pavix-project-icon",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "icon.svg", source: readFileSync(projectIcon) });
    },
  };
}

// Sonner also carries its style sheet as a string that it inserts at run time; the page
// ships that sheet in its own style sheet (index.css), so the second copy is dropped.
function sonnerStyleOnce(): Plugin {
  return {
    name: "pavix-sonner-style-once",
    apply: "build",
    transform(code, id) {
      if (!/node_modules\/sonner\/dist\/index\.m?js$/.test(id)) {
        return null;
      }
      return { code: code.replace(/__insertCSS\("(?:[^"\\]|\\.)*"\);/, ""), map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), projectIconPlugin(), sonnerStyleOnce()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: true,
    rolldownOptions: {
      output: {
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}"],
    css: false,
  },
});
