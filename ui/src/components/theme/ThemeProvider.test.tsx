// The theme choice on the root element: stored choice, system following, other pages.
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ThemeProvider, themeStorageKey, useTheme, type ThemeChoice } from "./ThemeProvider";

// A system colour scheme the test can change while the page runs.
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = ((media: string) => {
    expect(media).toBe("(prefers-color-scheme: dark)");
    return query;
  }) as unknown as typeof window.matchMedia;
  return {
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

function Chooser() {
  const { theme, setTheme } = useTheme();
  return (
    <div>
      <span data-testid="choice">{theme}</span>
      {(["system", "light", "dark"] as ThemeChoice[]).map((choice) => (
        <button key={choice} onClick={() => setTheme(choice)}>
          {choice}
        </button>
      ))}
    </div>
  );
}

function renderProvider() {
  render(
    <ThemeProvider defaultTheme="system" enableSystem>
      <Chooser />
    </ThemeProvider>,
  );
}

const root = document.documentElement;
const shown = () => ({ classes: Array.from(root.classList).sort(), scheme: root.style.colorScheme });

beforeEach(() => {
  root.className = "";
  root.style.colorScheme = "";
});

afterEach(() => {
  delete (window as { matchMedia?: unknown }).matchMedia;
});

describe("theme provider", () => {
  it.each([
    { stored: null, systemDark: true, resolved: "dark" },
    { stored: null, systemDark: false, resolved: "light" },
    { stored: "light", systemDark: true, resolved: "light" },
    { stored: "dark", systemDark: false, resolved: "dark" },
    { stored: "sepia", systemDark: true, resolved: "dark" },
  ])("stored $stored with the system dark=$systemDark shows $resolved", ({ stored, systemDark, resolved }) => {
    fakeSystemScheme(systemDark);
    if (stored !== null) {
      window.localStorage.setItem(themeStorageKey, stored);
    }
    root.classList.add(resolved === "dark" ? "light" : "dark");
    renderProvider();
    expect(shown()).toEqual({ classes: [resolved], scheme: resolved });
  });

  it("follows the system live for 'system' only", async () => {
    const system = fakeSystemScheme(false);
    renderProvider();
    system.set(true);
    expect(shown().classes).toEqual(["dark"]);

    await userEvent.click(screen.getByRole("button", { name: "dark" }));
    system.set(false);
    expect(shown()).toEqual({ classes: ["dark"], scheme: "dark" });
    expect(window.localStorage.getItem(themeStorageKey)).toBe("dark");

    await userEvent.click(screen.getByRole("button", { name: "system" }));
    expect(shown().classes).toEqual(["light"]);
    expect(window.localStorage.getItem(themeStorageKey)).toBe("system");
  });

  it("follows another page's change of the stored choice, and its removal", () => {
    fakeSystemScheme(false);
    window.localStorage.setItem(themeStorageKey, "light");
    renderProvider();
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: themeStorageKey, newValue: "dark" }));
    });
    expect(screen.getByTestId("choice")).toHaveTextContent("dark");
    expect(shown().classes).toEqual(["dark"]);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "pavix.language", newValue: "en" }));
    });
    expect(shown().classes).toEqual(["dark"]);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: themeStorageKey, newValue: null }));
    });
    expect(screen.getByTestId("choice")).toHaveTextContent("system");
    expect(shown().classes).toEqual(["light"]);
  });
});
