// The page's document: its head, its one mount point, and a language that never touches it.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";

const source = readFileSync(resolve(__dirname, "../../index.html"), "utf8");

describe("index.html", () => {
  const parsed = new DOMParser().parseFromString(source, "text/html");

  it("declares the language, character set, viewport, icon and title", () => {
    expect(source.startsWith("<!doctype html>")).toBe(true);
    expect(parsed.documentElement.getAttribute("lang")).toBe("ja");
    expect(parsed.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
    expect(parsed.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe(
      "width=device-width, initial-scale=1.0",
    );
    const icon = parsed.querySelector('link[rel="icon"]');
    expect([icon?.getAttribute("href"), icon?.getAttribute("type")]).toEqual(["/icon.svg", "image/svg+xml"]);
    expect(parsed.title).toBe("Pavix");
  });

  it("loads one module script in the head and holds only an empty root in the body", () => {
    const scripts = parsed.querySelectorAll("script");
    expect(scripts).toHaveLength(1);
    expect(scripts[0].parentElement?.tagName).toBe("HEAD");
    expect(scripts[0].getAttribute("type")).toBe("module");
    expect(scripts[0].textContent).toBe("");
    expect(parsed.querySelectorAll("style, [style]")).toHaveLength(0);
    expect(Array.from(parsed.body.children).map((el) => el.outerHTML)).toEqual(['<div id="root"></div>']);
  });

  it("keeps lang and title while the page shows English", async () => {
    document.documentElement.setAttribute("lang", "ja");
    document.title = "Pavix";
    await i18next.changeLanguage("en");
    expect(i18next.t("common.loading")).toBe("Loading...");
    expect(document.documentElement.getAttribute("lang")).toBe("ja");
    expect(document.title).toBe("Pavix");
    await i18next.changeLanguage("ja");
  });
});
