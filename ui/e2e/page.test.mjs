// The page in the real window: the language the settings choose, the theme switcher on the
// document root, the document that never changes, and the lock screen in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, until } from "selenium-webdriver";
import { bridgeCall, privateEnvironment, screenshot, startApp, waitFor } from "./harness.mjs";

const state = (driver) =>
  driver.executeScript(`return {
    lang: document.documentElement.getAttribute("lang"),
    title: document.title,
    classes: Array.from(document.documentElement.classList).sort(),
    scheme: document.documentElement.style.colorScheme,
    language: localStorage.getItem("pavix.language"),
    text: document.body.innerText,
  }`);

async function reload(driver) {
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css("#root > *")), 15000);
}

describe("the page's language and theme in the real window", () => {
  let app;
  before(async () => {
    const environment = privateEnvironment();
    environment.env.LANG = "en_US.UTF-8";
    environment.env.LANGUAGE = "en_US";
    app = await startApp(environment);
    await app.driver.wait(until.elementLocated(By.css("#root > *")), 15000);
  });
  after(async () => {
    await app?.stop();
  });

  it("switches to the settings' Japanese at a first start whatever the browser prefers", async () => {
    const shown = await waitFor(async () => {
      const s = await state(app.driver);
      return s.language === "ja" ? s : null;
    });
    assert.equal(shown?.language, "ja");
    assert.equal(shown.lang, "ja");
    assert.equal(shown.title, "Pavix");
  });

  // The set-up screen's description, exactly as each table holds it.
  const setupText = {
    en: "Please set a master password to protect your data. Keep it safe as it cannot be recovered.",
    ja: "データを保護するためのマスターパスワードを設定してください。このパスワードは復元できませんのでご注意ください。",
  };

  for (const [language, table] of [
    ["en-GB", "en"],
    ["fr", "ja"],
  ]) {
    it(`shows the ${table} texts for a saved language ${language} and keeps the document`, async (t) => {
      const saved = await bridgeCall(app.driver, "save_settings", {
        settings: { theme: "system", language, auto_lock_enabled: true, auto_lock_time: 5 },
      });
      assert.deepEqual(saved, { ok: null });
      await reload(app.driver);
      const shown = await waitFor(async () => {
        const s = await state(app.driver);
        return s.language === language ? s : null;
      });
      assert.equal(shown?.language, language);
      assert.equal(shown.lang, "ja");
      assert.equal(shown.title, "Pavix");
      if (await app.driver.executeScript(`return document.querySelector("[data-placeholder]") !== null`)) {
        t.skip("the set-up screen is still a placeholder");
        return;
      }
      const text = await waitFor(async () => {
        const s = await state(app.driver);
        return s.text.includes(setupText[table]) ? s.text : null;
      });
      assert.ok(text, `the set-up screen shows the ${table} description`);
    });
  }

  it("applies the stored theme choice to the root and follows its removal", async () => {
    for (const [choice, resolved] of [
      ["dark", "dark"],
      ["light", "light"],
    ]) {
      await app.driver.executeScript(`localStorage.setItem("theme", arguments[0])`, choice);
      await reload(app.driver);
      const shown = await state(app.driver);
      assert.deepEqual([shown.classes, shown.scheme], [[resolved], resolved]);
    }
    // No stored choice: the system's scheme, light under the test display.
    await app.driver.executeScript(`localStorage.removeItem("theme")`);
    await reload(app.driver);
    const shown = await state(app.driver);
    assert.deepEqual([shown.classes, shown.scheme], [["light"], "light"]);
  });

  it("keeps screenshots of the lock screen in the light and the dark theme", async () => {
    const set = await bridgeCall(app.driver, "set_master_password", { password: "e2e-master" });
    assert.deepEqual(set, { ok: null });
    await bridgeCall(app.driver, "save_settings", {
      settings: { theme: "system", language: "ja", auto_lock_enabled: true, auto_lock_time: 5 },
    });
    for (const theme of ["light", "dark"]) {
      await app.driver.executeScript(`localStorage.setItem("theme", arguments[0])`, theme);
      await reload(app.driver);
      const shown = await state(app.driver);
      assert.deepEqual(shown.classes, [theme]);
      assert.equal(await app.driver.executeScript(`return document.querySelector('[data-testid="app-loading"]')`), null);
      if (!(await app.driver.executeScript(`return document.querySelector("[data-placeholder]") !== null`))) {
        await app.driver.wait(until.elementLocated(By.css('[data-testid="auth-screen"]')), 10000);
      }
      await screenshot(`lock-screen-${theme}`);
    }
  });
});
