// The Japanese page drawn with the one Japanese font the run command installs: every other font
// that covers Japanese is hidden from the window through the account's own fontconfig file, so the
// machine's other fonts cannot make the check pass. A control window without that font too shows
// that the check tells glyphs from boxes.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { privateEnvironment, startApp } from "./harness.mjs";

const setupTitle = "Pavix へようこそ";

// The font packages the run command installs, read from the script itself.
function runFontPackages() {
  const script = readFileSync(new URL("../../scripts/setup.sh", import.meta.url), "utf8");
  const list = /RUN_PACKAGES=\(([^)]*)\)/.exec(script);
  assert.ok(list, "scripts/setup.sh names its RUN_PACKAGES");
  return list[1].split(/\s+/).filter((name) => name.startsWith("fonts-"));
}

function packageFiles(name) {
  const listed = spawnSync("dpkg", ["-L", name], { encoding: "utf8" });
  assert.equal(listed.status, 0, `${name} is installed`);
  return listed.stdout.split("\n").filter((path) => /\.(ttf|otf|ttc)$/.test(path));
}

function japaneseFontFiles() {
  const listed = spawnSync("fc-list", [":lang=ja", "file"], { encoding: "utf8" });
  return [...new Set(listed.stdout.split("\n").map((line) => line.replace(/:\s*$/, "")).filter(Boolean))];
}

// An environment whose fontconfig rejects every Japanese font but those kept.
function environmentWithJapaneseFonts(kept) {
  const environment = privateEnvironment();
  const keptReal = new Set(kept.map((file) => realpathSync(file)));
  const rejected = japaneseFontFiles().filter((file) => !keptReal.has(realpathSync(file)));
  const globs = rejected.map((file) => `<glob>${file}</glob>`).join("");
  const folder = join(environment.root, "config", "fontconfig");
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "fonts.conf"),
    `<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">` +
      `<fontconfig><selectfont><rejectfont>${globs}</rejectfont></selectfont></fontconfig>\n`,
  );
  return environment;
}

// The drawn widths of the title and of a copy of it whose Japanese is replaced by characters no
// font has: where the title's own glyphs are missing, both are the same row of boxes.
async function titleAgainstBoxes(driver) {
  const title = await driver.wait(
    async () => (await driver.findElements(By.xpath(`//*[normalize-space(text())="${setupTitle}"]`)))[0],
    20000,
  );
  await driver.executeScript(
    `const title = arguments[0];
     const boxes = title.cloneNode(false);
     boxes.id = "e2e-boxes";
     boxes.textContent = "Pavix " + "\\u{F0000}".repeat(5);
     title.after(boxes);`,
    title,
  );
  const boxes = await driver.findElement(By.id("e2e-boxes"));
  const widths = await driver.executeScript(
    `const width = (e) => { const r = document.createRange(); r.selectNodeContents(e); return r.getBoundingClientRect().width; };
     return [width(arguments[0]), width(arguments[1])];`,
    title,
    boxes,
  );
  return widths;
}

describe("the Japanese page with only the run command's font", () => {
  const fonts = runFontPackages().flatMap(packageFiles);
  const apps = [];
  after(async () => {
    for (const app of apps) {
      await app.stop();
    }
  });

  it("the run command brings a font that covers Japanese", () => {
    const japanese = new Set(japaneseFontFiles());
    assert.ok(fonts.some((file) => japanese.has(file)), `one of ${fonts.join(", ")} covers Japanese`);
  });

  it("draws the set-up title with glyphs, not boxes", async () => {
    const app = await startApp(environmentWithJapaneseFonts(fonts));
    apps.push(app);
    const [title, boxes] = await titleAgainstBoxes(app.driver);
    // Full-width glyphs are a good deal wider than the narrow boxes of the Latin face.
    assert.ok(Math.abs(title - boxes) > 10, `title ${title} px, boxes ${boxes} px`);
  });

  it("control: without that font the same check sees boxes", async () => {
    const app = await startApp(environmentWithJapaneseFonts([]));
    apps.push(app);
    const [title, boxes] = await titleAgainstBoxes(app.driver);
    assert.ok(Math.abs(title - boxes) < 0.5, `title ${title} px, boxes ${boxes} px`);
  });
});
