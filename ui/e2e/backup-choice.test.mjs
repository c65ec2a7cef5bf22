// The backup file chosen in the real window: the one named is the one restored, also when a
// large one was chosen just before it or a folder just after it, and a file too large to be a
// backup is refused at once, with the window still answering.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { bridgeCall, clickVisible, exportedBackup, invokeTool, located, screenshot, startApp, visibleElement } from "./harness.mjs";

const backupPassword = "choice-pass";
const invalidBackup = "無効なバックアップファイル形式です";
const readError = "エラーが発生しました";
const mebibyte = 1024 * 1024;

const group = (name) => [{ id: `g-${name}`, name, columns: [{ id: "c", name: "text", isPassword: false }], rows: [{ id: "r", cells: { c: name } }] }];

// A backup of the given groups, made by the real commands in a data folder of its own.
const exportBackup = (root, groups) => exportedBackup(mkdtempSync(join(root, "builder-")), groups, backupPassword);

function writeFiles(root) {
  const files = {};
  for (const name of ["right", "second", "kept"]) {
    files[name] = join(root, `${name}.pavix`);
    writeFileSync(files[name], exportBackup(root, group(name)));
  }
  // A valid backup of some hundred MB: white space after the record is allowed.
  files.large = join(root, "large.pavix");
  writeFileSync(files.large, exportBackup(root, group("large")));
  appendFileSync(files.large, Buffer.alloc(100 * mebibyte, " "));
  // The same kind of backup as other editors may save it.
  const utf16be = (text) => Buffer.from(`\ufeff${text}`, "utf16le").swap16();
  for (const [name, encode] of [
    ["utf8-bom", (text) => Buffer.from(`\ufeff${text}`, "utf8")],
    ["crlf", (text) => Buffer.from(text.replace(/\n/g, "\r\n"), "utf8")],
    ["utf16le", (text) => Buffer.from(`\ufeff${text}`, "utf16le")],
    ["utf16be", utf16be],
  ]) {
    files[name] = join(root, `${name}.pavix`);
    writeFileSync(files[name], encode(exportBackup(root, group(name))));
  }
  files.folder = join(root, "folder.pavix");
  mkdirSync(files.folder);
  // Both of NUL bytes, without taking the room on disk.
  for (const [name, size] of [["nul", 300 * mebibyte], ["sparse", 1536 * mebibyte]]) {
    files[name] = join(root, `${name}.pavix`);
    const fd = openSync(files[name], "w");
    ftruncateSync(fd, size);
    closeSync(fd);
  }
  return files;
}

async function toastTexts(driver) {
  const toasts = await driver.findElements(By.css("[data-sonner-toast]"));
  return Promise.all(toasts.map((toast) => toast.getText().catch(() => "")));
}

describe("the backup file chosen in the real window", () => {
  let root;
  let files;
  let app;
  let driver;
  const find = (locator) => visibleElement(driver, locator);
  const click = (locator) => clickVisible(driver, locator);
  const fileInput = () => driver.wait(located(By.css('input[type="file"]')), 10000);
  const choose = async (path) => (await fileInput()).sendKeys(path);
  const chosenLine = () =>
    driver.executeScript(`return [...document.querySelectorAll("p")].map((p) => p.textContent).find((t) => t.startsWith("選択中: ")) ?? null`);
  const groupNames = async () => ((await bridgeCall(driver, "get_groups")).ok ?? []).map((g) => g.name);
  const toastWith = (text, timeoutMs) =>
    driver.wait(async () => (await toastTexts(driver)).some((seen) => seen.includes(text)), timeoutMs, `a toast with "${text}"`);

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "pavix-choice-"));
    files = writeFiles(root);
    app = await startApp();
    driver = app.driver;
    await find(By.css('[data-testid="setup-password-form"]'));
    await click(By.xpath("//button[normalize-space(.)='バックアップから復元']"));
  });
  after(async () => {
    await app?.stop();
    if (root) {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it("refuses a 300 MB file of NUL bytes and a 1.5 GB sparse file within 2 s, sets nothing up and keeps answering", async () => {
    for (const name of ["nul", "sparse"]) {
      const started = Date.now();
      await choose(files[name]);
      await toastWith(invalidBackup, 2000);
      const took = Date.now() - started;
      console.log(`# ${name}: the invalid-backup toast after ${took} ms`);
      assert.ok(took < 2000, `${name}: ${took} ms`);
      assert.equal(await chosenLine(), null, `${name}: no file named`);
      const answered = Date.now();
      assert.equal(await driver.executeScript("return document.readyState"), "complete");
      assert.ok(Date.now() - answered < 1000, `${name}: the page answered within 1 s`);
    }
    const field = await find(By.id("import-pwd"));
    await field.sendKeys(backupPassword, Key.ENTER);
    await toastWith("ファイルを選択", 5000);
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: false });
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  });

  it("restores on the set-up screen the small backup chosen right after a large one", async () => {
    await choose(files.large);
    await choose(files.right);
    assert.equal(await chosenLine(), "選択中: right.pavix");
    const field = await find(By.id("import-pwd"));
    await field.sendKeys(backupPassword, Key.ENTER);
    await driver.wait(until.stalenessOf(field), 30000);
    await find(By.css('[data-testid="app-root"]'));
    assert.deepEqual(await groupNames(), ["right"]);
    await screenshot("backup-choice-restored");
  });

  // By the keyboard: the last import's toast stands over the header's button for seconds.
  const openImport = async () => {
    await driver.executeScript("arguments[0].focus()", await find(By.css('button[aria-label="インポート"]')));
    await driver.actions().sendKeys(Key.ENTER).perform();
    await find(By.id("import-pwd-input"));
  };
  const importNamed = async () => {
    const field = await find(By.id("import-pwd-input"));
    await field.sendKeys(backupPassword, Key.ENTER);
    await click(By.xpath("//button[normalize-space(.)='上書きしてインポート']"));
    await driver.wait(until.stalenessOf(field), 30000);
  };

  it("imports in the import dialog the small backup chosen right after a large one", async () => {
    await openImport();
    await choose(files.large);
    await choose(files.second);
    assert.equal(await chosenLine(), "選択中: second.pavix");
    await importNamed();
    assert.deepEqual(await groupNames(), ["second"]);
  });

  it("keeps naming and imports a good backup when a folder is chosen after it", async () => {
    await openImport();
    await choose(files.kept);
    await driver.wait(async () => (await chosenLine()) === "選択中: kept.pavix", 5000);
    // The small file's read is long over before the folder comes.
    await driver.sleep(500);
    await choose(files.folder);
    await toastWith(readError, 5000);
    assert.equal(await chosenLine(), "選択中: kept.pavix");
    await importNamed();
    assert.deepEqual(await groupNames(), ["kept"]);
  });

  it("imports backups with a UTF-8 BOM, CRLF lines and in UTF-16 exactly", async () => {
    for (const name of ["utf8-bom", "crlf", "utf16le", "utf16be"]) {
      await openImport();
      await choose(files[name]);
      await importNamed();
      assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, group(name), name);
    }
  });

  it("writes nothing when the confirmation or the dialog is cancelled", async () => {
    const vaultFile = join(app.environment.env.XDG_DATA_HOME, "dev.pavix.vault", "data.enc");
    const before = readFileSync(vaultFile);
    await openImport();
    await choose(files.right);
    await (await find(By.id("import-pwd-input"))).sendKeys(backupPassword, Key.ENTER);
    const confirm = await find(By.xpath("//button[normalize-space(.)='上書きしてインポート']"));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(until.stalenessOf(confirm), 5000);
    await click(By.xpath("//div[@role='dialog']//button[normalize-space(.)='キャンセル']"));
    await driver.wait(async () => (await driver.findElements(By.id("import-pwd-input"))).length === 0, 5000);
    assert.deepEqual(readFileSync(vaultFile), before);
    assert.deepEqual(await groupNames(), ["utf16be"]);
  });
});
