// The page in the real window: the language the settings choose, the theme switcher on the
// document root, the document that never changes, and the lock screen in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { bridgeCall, located, privateEnvironment, screenshot, startApp, waitFor } from "./harness.mjs";

const state = (driver) =>
  driver.executeScript(`return {
    lang: document.documentElement.getAttribute("lang"),
    title: document.title,
    classes: Array.from(document.documentElement.classList).sort(),
    scheme: document.documentElement.style.colorScheme,
    language: localStorage.getItem("pavix.language"),
    text: document.body.innerText,
  }`);

// Waits by script rather than by element: the loading view is replaced while it is found.
async function reload(driver) {
  await driver.navigate().refresh();
  await driver.wait(
    () => driver.executeScript(`return document.querySelector("[data-testid=app-loading]") === null && document.getElementById("root").children.length > 0`),
    15000,
  );
}

describe("the page's language and theme in the real window", () => {
  let app;
  before(async () => {
    const environment = privateEnvironment();
    environment.env.LANG = "en_US.UTF-8";
    environment.env.LANGUAGE = "en_US";
    app = await startApp(environment);
    await app.driver.wait(located(By.css("#root > *")), 15000);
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
    it(`shows the ${table} texts for a saved language ${language} and keeps the document`, async () => {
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
      await app.driver.wait(located(By.css('[data-testid="auth-screen"]')), 10000);
      await screenshot(`lock-screen-${theme}`);
    }
  });
});

describe("the application flow in the real window", () => {
  let app;
  const password = "e2e-flow-pass";
  const second = {
    id: "grp-e2e",
    name: "第二",
    columns: [{ id: "c1", name: "項目", isPassword: false }],
    rows: [],
  };
  const byTestId = (id) => By.css(`[data-testid="${id}"]`);
  const button = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);
  const groupEntry = (name) => By.xpath(`//button[span[normalize-space(.)='${name}']]`);

  async function unlock(driver) {
    const input = await driver.wait(located(byTestId("auth-password-input")), 10000);
    await input.sendKeys(password);
    await driver.findElement(byTestId("auth-unlock-button")).click();
    await driver.wait(located(byTestId("app-root")), 10000);
  }

  before(async () => {
    app = await startApp();
    await app.driver.wait(located(By.css("#root > *")), 15000);
    // A vault with the seed group and one more, then locked, as a returning user finds it.
    assert.deepEqual(await bridgeCall(app.driver, "set_master_password", { password }), { ok: null });
    const seeded = await bridgeCall(app.driver, "get_groups");
    assert.deepEqual(
      await bridgeCall(app.driver, "save_groups", { groups: [...seeded.ok, second] }),
      { ok: null },
    );
    assert.deepEqual(await bridgeCall(app.driver, "lock_app"), { ok: null });
    await reload(app.driver);
  });
  after(async () => {
    await app?.stop();
  });

  it("unlocks into the first group, keeps the chosen group across a lock, and saves every change", async () => {
    const driver = app.driver;
    await unlock(driver);
    const editor = await driver.wait(located(By.xpath("//*[normalize-space(.)='(1 records)']")), 10000);
    assert.ok(editor, "the first group, the seed with its one row, is shown");
    await driver.wait(located(By.xpath("//*[contains(normalize-space(.), 'Pavix Sample')]")), 5000);

    await driver.findElement(groupEntry("第二")).click();
    await driver.wait(located(By.xpath("//*[normalize-space(.)='(0 records)']")), 5000);

    // A change goes to the disk as the whole list.
    await driver.findElement(button("行を追加")).click();
    await driver.wait(located(By.xpath("//*[normalize-space(.)='(1 records)']")), 5000);
    const stored = await waitFor(async () => {
      const answer = await bridgeCall(driver, "get_groups");
      return answer.ok?.find((g) => g.id === second.id)?.rows.length === 1 ? answer.ok : null;
    });
    assert.equal(stored?.length, 2, "both groups are stored");

    // The header's lock empties the page and locks the native session too.
    await driver.findElement(By.css('button[aria-label="ロック"]')).click();
    await driver.wait(located(byTestId("auth-screen")), 10000);
    const locked = await bridgeCall(driver, "get_groups");
    assert.ok("err" in locked, "get_groups is refused once the vault is locked");
    assert.equal(await driver.executeScript(`return document.body.innerText.includes("Pavix Sample")`), false);

    await unlock(driver);
    await driver.wait(located(By.xpath("//*[normalize-space(.)='(1 records)']")), 10000);
    const selected = await waitFor(() =>
      driver.executeScript(`return document.querySelector('button[aria-current="true"]')?.textContent.trim() ?? null`),
    );
    assert.equal(selected, "第二");
    // The seed group's sample row is not what the editor shows.
    assert.equal(await driver.executeScript(`return document.body.innerText.includes("Pavix Sample")`), false);
  });
});
