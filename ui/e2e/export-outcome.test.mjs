// The export dialog against a Downloads folder that cannot take the file: on a small full file
// system and on a read-only one it says why and where, keeps the dialog and leaves the folder as
// it was; with space freed the same dialog exports, names the file, and the file restores.
// Mounting needs root; elsewhere the suite is skipped with the reason.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { bridgeCall, clickVisible, located, privateEnvironment, startApp, visibleElement } from "./harness.mjs";

const ja = {
  export: "エクスポート",
  import: "インポート",
  exportSuccess: "データを正常にエクスポートしました",
  notSaved: (folder, reason) => `バックアップファイルを ${folder} に保存できませんでした: ${reason}`,
  importConfirm: "上書きしてインポート",
  importSuccess: "データを正常に復元しました",
};
const password = "outcome-pass-3";
const master = "outcome master";

// A tiny tmpfs over the Downloads folder; why not, when it cannot be had.
function mountProblem(folder) {
  if (process.getuid() !== 0) {
    return "mounting a small file system over the Downloads folder needs root";
  }
  const mounted = spawnSync("mount", ["-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", folder], { encoding: "utf8" });
  return mounted.status === 0 ? null : `cannot mount a tmpfs: ${mounted.stderr.trim()}`;
}

const remount = (folder, options) =>
  assert.equal(spawnSync("mount", ["-o", `remount,${options}`, folder]).status, 0, `remount ${options}`);

// Fills the file system to the last block.
function fill(file) {
  const block = Buffer.alloc(4096);
  let written = 0;
  try {
    for (;;) {
      writeFileSync(file, block, { flag: "a" });
      written += block.length;
    }
  } catch (error) {
    assert.equal(error.code, "ENOSPC", String(error));
  }
  return written;
}

const toastTexts = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => ({
    title: t.querySelector("[data-title]")?.textContent ?? "",
    description: t.querySelector("[data-description]")?.textContent ?? null,
  }));`);

const environment = privateEnvironment();
const problem = mountProblem(environment.downloads);
if (problem) {
  process.stdout.write(`# export-outcome: skipped: ${problem}\n`);
}

describe("the export dialog and where its file went", { skip: problem ?? false }, () => {
  let app;
  let driver;
  const folder = environment.downloads;
  const exportButton = By.css(`button[aria-label="${ja.export}"]`);
  const dialog = By.css('[role="dialog"]');

  const find = (locator) => visibleElement(driver, locator);
  const click = (locator) => clickVisible(driver, locator);
  const toastUntil = async (predicate, what) => {
    let last = [];
    const found = await driver.wait(async () => (last = await toastTexts(driver)).find(predicate), 30000).catch(() => null);
    assert.ok(found, `${what}; the toasts read ${JSON.stringify(last)}`);
    return found;
  };
  const fieldValues = async () => [
    await (await find(By.id("export-pwd"))).getAttribute("value"),
    await (await find(By.id("export-confirm-pwd"))).getAttribute("value"),
  ];
  const pressExport = async () => {
    const form = await find(dialog);
    await form.findElement(By.xpath(`.//button[@type='submit']`)).click();
  };
  const expectRefused = async (reason) => {
    const shown = ja.notSaved(folder, reason);
    await toastUntil((toast) => toast.title === shown, `the error toast "${shown}"`);
    const toasts = await toastTexts(driver);
    assert.ok(!toasts.some((toast) => toast.title === ja.exportSuccess), "no success toast");
    assert.deepEqual(await fieldValues(), [password, password], "the fields are kept");
    const submit = await (await find(dialog)).findElement(By.xpath(`.//button[@type='submit']`));
    assert.equal(await submit.getText(), ja.export);
    assert.ok(await submit.isEnabled(), "Export can be pressed again");
  };

  before(async () => {
    app = await startApp(environment);
    driver = app.driver;
    await driver.wait(located(By.css("#root > *")), 15000);
    assert.deepEqual(await bridgeCall(driver, "set_master_password", { password: master }), { ok: null });
    const seeded = (await bridgeCall(driver, "get_groups")).ok;
    const groups = [...seeded, { id: "grp-outcome", name: "控え", columns: [{ id: "c1", name: "項目", isPassword: true }], rows: [{ id: "r1", cells: { c1: "kept-secret" } }] }];
    assert.deepEqual(await bridgeCall(driver, "save_groups", { groups }), { ok: null });
    assert.deepEqual(await bridgeCall(driver, "lock_app"), { ok: null });
    await driver.navigate().refresh();
    await (await find(By.css('[data-testid="auth-password-input"]'))).sendKeys(master, Key.ENTER);
    await find(By.css('[data-testid="app-root"]'));
  });
  after(async () => {
    await app?.stop();
    spawnSync("umount", [folder]);
  });

  it("on a full file system: the reason and the folder, no file, the dialog open with its fields", async () => {
    assert.ok(fill(join(folder, "filler")) > 0);
    await click(exportButton);
    await (await find(By.id("export-pwd"))).sendKeys(password);
    await (await find(By.id("export-confirm-pwd"))).sendKeys(password, Key.ENTER);
    await expectRefused("No space left on device");
    assert.deepEqual(readdirSync(folder), ["filler"], "nothing written, nothing partial");
  });

  it("on a read-only file system: the same, with its reason", async () => {
    rmSync(join(folder, "filler"));
    remount(folder, "ro");
    await pressExport();
    await expectRefused("Read-only file system");
    assert.deepEqual(readdirSync(folder), []);
  });

  it("with room again: success only once the file is there, named in the toast, and it restores", async () => {
    remount(folder, "rw");
    const exportedGroups = (await bridgeCall(driver, "get_groups")).ok;
    // A name already taken: the export goes beside it.
    const day = new Date().toISOString().slice(0, 10);
    writeFileSync(join(folder, `pavix_backup_${day}.pavix`), "someone else's");
    await pressExport();
    const success = await toastUntil((toast) => toast.title === ja.exportSuccess, "the success toast");
    const file = join(folder, `pavix_backup_${day} (1).pavix`);
    assert.equal(success.description, file, "the toast names the file");
    // Read at once: the toast comes only after the file is written whole.
    const record = JSON.parse(readFileSync(file, "utf8"));
    assert.deepEqual(Object.keys(record).sort(), ["ciphertext", "nonce", "salt", "version"]);
    assert.equal(readFileSync(join(folder, `pavix_backup_${day}.pavix`), "utf8"), "someone else's");
    assert.deepEqual(readdirSync(folder).sort(), [`pavix_backup_${day} (1).pavix`, `pavix_backup_${day}.pavix`]);
    await driver.wait(async () => (await driver.findElements(By.id("export-pwd"))).length === 0, 10000);

    // The vault changes, then the backup brings back what it held.
    assert.deepEqual(await bridgeCall(driver, "save_groups", { groups: [exportedGroups[0]] }), { ok: null });
    await click(By.css(`button[aria-label="${ja.import}"]`));
    await (await driver.wait(located(By.css('input[type="file"]')), 10000)).sendKeys(file);
    await (await find(By.id("import-pwd-input"))).sendKeys(password, Key.ENTER);
    await click(By.xpath(`//button[normalize-space(.)='${ja.importConfirm}']`));
    await toastUntil((toast) => toast.title === ja.importSuccess, "the import's success toast");
    assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, exportedGroups, "the same groups");
  });
});
