// The export dialog against a Downloads folder that cannot take the file: on a small full file
// system and on a read-only one it says why and where, keeps the dialog and leaves the folder as
// it was; with space freed the same dialog exports, names the file, and the file restores.
// Mounting needs root; elsewhere the suite is skipped with the reason.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { bridgeCall, clickVisible, invokeTool, located, privateEnvironment, startApp, visibleElement, waitFor } from "./harness.mjs";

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
const modeOf = (file) => statSync(file).mode & 0o777;

// What a backup file opens to with password: the answer of a restore on a fresh data folder.
function restore(file, importPassword) {
  const root = mkdtempSync(join(tmpdir(), "pavix-restore-"));
  try {
    const run = spawnSync(invokeTool, [], {
      input: `${JSON.stringify({ cmd: "import_data", args: { importPassword, rawContent: readFileSync(file, "utf8") } })}\n`,
      env: { ...process.env, XDG_DATA_HOME: join(root, "data") },
      encoding: "utf8",
    });
    assert.equal(run.status, 0, `pavix-invoke: ${run.stderr}`);
    return JSON.parse(run.stdout.trim());
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

// A new vault with a group of its own beside the seeded ones, unlocked through the lock screen,
// so the page shows its main view.
async function unlockedWith(driver, masterPassword, ownGroup) {
  await driver.wait(located(By.css("#root > *")), 15000);
  assert.deepEqual(await bridgeCall(driver, "set_master_password", { password: masterPassword }), { ok: null });
  const groups = [...(await bridgeCall(driver, "get_groups")).ok, ownGroup];
  assert.deepEqual(await bridgeCall(driver, "save_groups", { groups }), { ok: null });
  assert.deepEqual(await bridgeCall(driver, "lock_app"), { ok: null });
  await driver.navigate().refresh();
  await (await visibleElement(driver, By.css('[data-testid="auth-password-input"]'))).sendKeys(masterPassword, Key.ENTER);
  await visibleElement(driver, By.css('[data-testid="app-root"]'));
}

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
    await unlockedWith(driver, master, { id: "grp-outcome", name: "控え", columns: [{ id: "c1", name: "項目", isPassword: true }], rows: [{ id: "r1", cells: { c1: "kept-secret" } }] });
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

  it("full again beside the finished files: the next export is refused and leaves nothing, the others stay", async () => {
    const kept = Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), "utf8")]));
    assert.equal(Object.keys(kept).length, 2);
    assert.ok(fill(join(folder, "filler")) > 0);
    // A click while the import dialog still closes would land on its overlay, and one while the
    // import's toast still stands over the header's button would land on the toast.
    await driver.wait(async () => (await driver.findElements(dialog)).length === 0, 10000);
    for (let attempt = 0; attempt < 10; attempt++) {
      await click(exportButton);
      if (await waitFor(async () => (await driver.findElements(By.id("export-pwd"))).length > 0, 2000)) {
        break;
      }
    }
    await (await find(By.id("export-pwd"))).sendKeys(password);
    await (await find(By.id("export-confirm-pwd"))).sendKeys(password, Key.ENTER);
    await expectRefused("No space left on device");
    assert.deepEqual(readdirSync(folder).sort(), [...Object.keys(kept), "filler"].sort(), "no file and no private folder left");
    for (const [name, text] of Object.entries(kept)) {
      assert.equal(readFileSync(join(folder, name), "utf8"), text, name);
    }
  });
});

describe("downloads at the same moment", () => {
  const rounds = 10;
  const programs = [];
  const exportButton = By.css(`button[aria-label="${ja.export}"]`);
  const isRefusal = (toast) => toast.title.startsWith("バックアップファイルを ");

  // The success toast of this export: one that names a file no earlier toast named.
  const newSuccessPath = async (driver, named) => {
    let last = [];
    const found = await driver
      .wait(async () => {
        last = await toastTexts(driver);
        if (last.some(isRefusal)) {
          return { refused: last.find(isRefusal) };
        }
        return last.find((toast) => toast.title === ja.exportSuccess && !named.has(toast.description)) ?? null;
      }, 30000)
      .catch(() => null);
    assert.ok(found && !found.refused, `a new success toast; the toasts read ${JSON.stringify(last)}`);
    return found.description;
  };

  before(async () => {
    // Two programs of one account: each its own data folder, one Downloads folder, and the usual
    // mask for one, none for the other.
    const first = privateEnvironment();
    const second = privateEnvironment({ downloads: first.downloads });
    for (const [i, [environment, mask]] of [[first, 0o022], [second, 0o000]].entries()) {
      const previous = process.umask(mask);
      let app;
      try {
        app = await startApp(environment);
      } finally {
        process.umask(previous);
      }
      programs.push({ app, driver: app.driver, mask });
      await unlockedWith(app.driver, `master of program ${i}`, {
        id: `grp-program-${i}`,
        name: `program ${i}`,
        columns: [{ id: "c1", name: "項目", isPassword: true }],
        rows: [{ id: "r1", cells: { c1: `secret of program ${i}` } }],
      });
      programs[i].groups = (await bridgeCall(app.driver, "get_groups")).ok;
    }
  });
  after(async () => {
    for (const { app } of programs) {
      await app.stop();
    }
  });

  it(`two programs export in the same millisecond, ${rounds} rounds: two whole files of their own, 0600, each toast naming its own`, async (t) => {
    const folder = programs[0].app.environment.downloads;
    const named = new Set();
    for (let round = 1; round <= rounds; round++) {
      const passwords = programs.map((_, i) => `round ${round} of program ${i}`);
      for (const [i, { driver }] of programs.entries()) {
        await clickVisible(driver, exportButton);
        await (await visibleElement(driver, By.id("export-pwd"))).sendKeys(passwords[i]);
        await (await visibleElement(driver, By.id("export-confirm-pwd"))).sendKeys(passwords[i]);
      }
      // Both press Export at one moment of the one clock.
      const at = Date.now() + 500;
      await Promise.all(
        programs.map(({ driver }) =>
          driver.executeScript(
            `const submit = document.querySelector('[role="dialog"] button[type="submit"]');
             setTimeout(() => submit.click(), arguments[0] - Date.now());`,
            at,
          ),
        ),
      );
      const paths = [];
      for (const { driver } of programs) {
        paths.push(await newSuccessPath(driver, named));
      }
      assert.notEqual(paths[0], paths[1], `round ${round}: two files`);
      for (const [i, path] of paths.entries()) {
        named.add(path);
        assert.equal(dirname(path), folder);
        assert.equal(modeOf(path), 0o600, `round ${round}, ${basename(path)} under umask ${programs[i].mask.toString(8)}`);
        assert.deepEqual(restore(path, passwords[i]), { ok: programs[i].groups }, `round ${round}: ${basename(path)} is program ${i}'s backup`);
      }
      assert.deepEqual(readdirSync(folder).sort(), [...named].map((path) => basename(path)).sort(), `round ${round}: nothing else in the folder`);
      for (const { driver } of programs) {
        await driver.wait(async () => (await driver.findElements(By.id("export-pwd"))).length === 0, 10000);
      }
      t.diagnostic(`round ${round}: ${paths.map((path) => basename(path)).join(" | ")}`);
    }
  });

  it("one page starting two downloads of one name in one task: two files, each told its own", async () => {
    const { driver, app } = programs[0];
    const folder = app.environment.downloads;
    const before = new Set(readdirSync(folder));
    const texts = [`{"first":"${"x".repeat(29)}"}`, `{"second":2}`];
    await driver.executeScript(
      `window.__pavixChannels ??= {};
       window.__twoTold = {};
       const ids = [9101, 9102];
       ids.forEach((id) => (window.__pavixChannels[id] = { deliver: (message) => (window.__twoTold[id] = message) }));
       const addresses = arguments[0].map((text) => URL.createObjectURL(new Blob([text], { type: "application/json" })));
       return Promise.all(addresses.map((url, k) => window.webkit.messageHandlers.pavix.postMessage(
         JSON.stringify({ cmd: "plugin:event|listen", args: { event: "download-ended", url, handler: "__CHANNEL__:" + ids[k], fileName: "pavix_backup_twice.pavix" } }),
       ))).then(() => {
         for (const url of addresses) {
           const link = document.createElement("a");
           link.href = url;
           link.download = "pavix_backup_twice.pavix";
           document.body.appendChild(link);
           link.click();
           link.remove();
         }
       });`,
      texts,
    );
    const told = await waitFor(async () => {
      const both = await driver.executeScript("return [window.__twoTold[9101], window.__twoTold[9102]]");
      return both.every(Boolean) ? both : null;
    }, 15000);
    assert.ok(told, `both downloads are told their end; told ${JSON.stringify(await driver.executeScript("return window.__twoTold"))}`);
    assert.deepEqual(told.map((message) => message.event), ["Finished", "Finished"], JSON.stringify(told));
    const paths = told.map((message) => message.data.path);
    assert.notEqual(paths[0], paths[1]);
    paths.forEach((path, k) => {
      assert.equal(readFileSync(path, "utf8"), texts[k], `${basename(path)} holds its own bytes`);
      assert.equal(modeOf(path), 0o600);
    });
    assert.deepEqual(readdirSync(folder).filter((name) => !before.has(name)).sort(), paths.map((path) => basename(path)).sort());
    await driver.executeScript("delete window.__pavixChannels[9101]; delete window.__pavixChannels[9102];");
  });
});
