// The real window and a second program on one data folder: after the window exports a backup or
// changes the master password, with the other program's save before it, the window's next edit
// must not write its older list over that save. The page shows its lock screen, and the unlock
// shows what the other program saved.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { clickVisible, invokeTool, privateEnvironment, startApp, visibleElement } from "./harness.mjs";

const ja = {
  export: "エクスポート",
  exportSuccess: "データを正常にエクスポートしました",
  settings: "設定",
  changePassword: "マスターパスワードの変更",
  passwordChanged: "マスターパスワードを変更しました",
  editLabel: "ダブルクリックで編集",
};
const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const buttonNamed = (label) => By.css(`button[aria-label="${label}"]`);
const buttonText = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);
const firstCell = By.xpath("(//tbody/tr[not(@aria-hidden)])[1]/td[2]//*[@data-testid='table-cell-value']");

const vaultWith = (note) => [{ id: "g", name: "Vault", columns: [{ id: "c", name: "Note", isPassword: false }], rows: [{ id: "r", cells: { c: note } }] }];

// The other program: the command driver on the same data folder, one process per call.
function otherProgram(environment, lines) {
  const run = spawnSync(invokeTool, [], {
    input: lines.map((line) => JSON.stringify(line)).join("\n") + "\n",
    env: { ...process.env, XDG_DATA_HOME: environment.env.XDG_DATA_HOME },
    encoding: "utf8",
  });
  assert.equal(run.status, 0, `pavix-invoke: ${run.stderr}`);
  return run.stdout.trim().split("\n").map((line) => JSON.parse(line));
}

// What a fresh program reads with the password: the first cell, or null where it does not unlock.
function storedNote(environment, password) {
  const [verified, groups] = otherProgram(environment, [
    { cmd: "verify_master_password", args: { password } },
    { cmd: "get_groups" },
  ]);
  return verified.ok === true ? groups.ok[0].rows[0].cells.c : null;
}

function saveElsewhere(environment, password, note) {
  const answers = otherProgram(environment, [
    { cmd: "verify_master_password", args: { password } },
    { cmd: "save_groups", args: { groups: vaultWith(note) } },
  ]);
  assert.deepEqual(answers, [{ ok: true }, { ok: null }], "the other program saved");
}

describe("a window and another program on one vault", () => {
  const environment = privateEnvironment();
  const master = "owner pass";
  const changed = "owner pass 2";
  let app;
  let driver;
  const find = (locator) => visibleElement(driver, locator);
  const click = (locator) => clickVisible(driver, locator);
  const toast = (text) =>
    driver.wait(until.elementLocated(By.xpath(`//*[@data-sonner-toast][contains(normalize-space(.), '${text}')]`)), 15000);
  const shownNote = () => driver.executeScript(`return document.querySelector('[data-testid="table-cell-value"]')?.textContent ?? null`);
  const noteUntil = async (note, what) => {
    const shown = await driver.wait(async () => (await shownNote()) === note, 10000).catch(() => false);
    assert.ok(shown, `${what}; the table shows ${await shownNote()}`);
  };
  const unlock = async (password) => {
    const screen = await find(byTestId("auth-screen"));
    const field = await find(byTestId("auth-password-input"));
    await field.clear();
    await field.sendKeys(password, Key.ENTER);
    await driver.wait(until.stalenessOf(screen), 30000);
    await find(byTestId("app-root"));
  };
  const editNote = async (note) => {
    await driver.actions().doubleClick(await find(firstCell)).perform();
    const input = await find(By.css(`input[aria-label="${ja.editLabel}"]`));
    await input.sendKeys(note, Key.ENTER);
    await driver.wait(until.stalenessOf(input), 5000);
  };
  const savedByWindow = async (password, note) => {
    const saved = await driver.wait(async () => storedNote(environment, password) === note, 10000).catch(() => false);
    assert.ok(saved, `the window saved ${note}`);
  };
  // The edit over a list older than the file: the lock screen, and the file as the other program left it.
  const staleEditLocks = async (password, othersNote) => {
    await editNote("stale edit");
    await find(byTestId("auth-screen"));
    assert.equal(storedNote(environment, password), othersNote);
    await unlock(password);
    await noteUntil(othersNote, "the unlock shows the other program's save");
  };

  before(async () => {
    assert.deepEqual(
      otherProgram(environment, [
        { cmd: "set_master_password", args: { password: master } },
        { cmd: "save_groups", args: { groups: vaultWith("start") } },
      ]),
      [{ ok: null }, { ok: null }],
    );
    app = await startApp(environment);
    driver = app.driver;
    await driver.manage().window().setRect({ width: 1280, height: 720 });
    await unlock(master);
    await noteUntil("start", "the vault as set up");
  });
  after(async () => {
    await app?.stop();
  });

  it("after an export, the next edit over the other program's save shows the lock screen", async () => {
    await editNote("window 1");
    await savedByWindow(master, "window 1");
    saveElsewhere(environment, master, "other 1");

    await click(buttonNamed(ja.export));
    await (await find(By.id("export-pwd"))).sendKeys("backup pass");
    await (await find(By.id("export-confirm-pwd"))).sendKeys("backup pass", Key.ENTER);
    await toast(ja.exportSuccess);
    await driver.wait(async () => (await driver.findElements(By.id("export-pwd"))).length === 0, 10000);
    await noteUntil("window 1", "the export leaves the page's list as it was");

    await staleEditLocks(master, "other 1");
  });

  it("after a password change, the next edit over the other program's save shows the lock screen", async () => {
    await editNote("window 2");
    await savedByWindow(master, "window 2");
    saveElsewhere(environment, master, "other 2");

    await click(buttonNamed(ja.settings));
    const settings = await find(By.css('[role="dialog"]'));
    await click(buttonText(ja.changePassword));
    await (await find(By.id("curr-pwd"))).sendKeys(master);
    await (await find(By.id("new-pwd"))).sendKeys(changed);
    await (await find(By.id("new-pwd-confirm"))).sendKeys(changed, Key.ENTER);
    await toast(ja.passwordChanged);
    await driver.wait(async () => (await driver.findElements(By.id("curr-pwd"))).length === 0, 10000);
    await settings.sendKeys(Key.ESCAPE);
    await driver.wait(until.stalenessOf(settings), 5000);

    await staleEditLocks(changed, "other 2");
    assert.equal(storedNote(environment, master), null, "the old password no longer unlocks");
  });
});
