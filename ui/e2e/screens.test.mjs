// The screens end to end in the real window on fresh data folders: set-up, a group built by
// hand, copy, edit, search, moves, lock and unlock, theme and language, backup export, restore
// into a second fresh folder, and a master-password change.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key, until } from "selenium-webdriver";
import { spawnSync } from "node:child_process";
import { appPids, artifacts, bridgeCall, located, privateEnvironment, startApp, visibleWindow, waitFor } from "./harness.mjs";

// The page's texts this walk meets, as the two translation tables and the fixed texts hold them.
const ja = {
  addGroup: "グループを追加",
  create: "作成",
  addColumn: "列を追加",
  add: "追加",
  addRow: "行を追加",
  editLabel: "ダブルクリックで編集",
  copied: "クリップボードにコピーしました",
  search: "検索...",
  noResults: "検索結果がありません",
  moveDown: "下へ移動",
  moveLeft: "左へ移動",
  lock: "ロック",
  settings: "設定",
  export: "エクスポート",
  exportSuccess: "データを正常にエクスポートしました",
  restoreButton: "バックアップから復元",
  importSuccess: "データを正常に復元しました",
  changePassword: "マスターパスワードの変更",
  passwordChanged: "マスターパスワードを変更しました",
  passwordInvalid: "パスワードが正しくありません",
  defaultColumns: ["タイトル", "内容"],
  masked: "••••••••",
  empty: "―",
  chosen: (name) => `選択中: ${name}`,
  count: (rows) => `(${rows} records)`,
};
const en = { lock: "Lock", addRow: "Add Row", settings: "Settings" };
// The native side's text for a wrong password of a backup (the same in both languages).
const nativeMismatch = "マスターパスワードが一致しません";
const windowTitle = "Pavix v0.1.6";

const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const buttonNamed = (label) => By.css(`button[aria-label="${label}"]`);
const buttonText = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);
const menuItem = (text) => By.xpath(`//*[@role='menuitem'][normalize-space(.)='${text}']`);
const cellAt = (row, column) =>
  By.xpath(`(//tbody/tr[not(@aria-hidden)])[${row + 1}]/td[${column + 2}]//*[@data-testid='table-cell-value']`);

// The table as the user sees it: the group's heading, its count, the column names and the
// drawn text of every visible cell.
const shownTable = (driver) =>
  driver.executeScript(`
    const heads = [...document.querySelectorAll("thead th")].slice(1);
    return {
      title: document.querySelector("section h2")?.textContent ?? null,
      count: document.querySelector("section h2 + span")?.textContent ?? null,
      columns: heads.map((th) => th.textContent.trim()),
      masked: heads.map((th) => th.querySelector('[data-testid="password-column-mark"]') !== null),
      rows: [...document.querySelectorAll("tbody tr:not([aria-hidden])")]
        .map((tr) => [...tr.querySelectorAll('[data-testid="table-cell-value"]')].map((c) => c.textContent))
        .filter((cells) => cells.length > 0),
      text: document.body.innerText,
    };`);

function helpers(driver, environment) {
  const find = async (locator, timeout = 15000) => {
    const element = await driver.wait(located(locator), timeout);
    await driver.wait(until.elementIsVisible(element), timeout);
    return element;
  };
  // Where a click on the target would land: "clear"; "toast" when a toast is near it (toasts at
  // the top right spread out under the pointer on its way to a header button and take the press
  // or the release, which the driver does not report); "covered" when something else stands at
  // its centre, such as a dialog that is still closing.
  const clickPlace = (element) =>
    driver.executeScript(
      `const target = arguments[0];
       const box = target.getBoundingClientRect();
       const near = [...document.querySelectorAll("[data-sonner-toast]")].some((toast) => {
         const t = toast.getBoundingClientRect();
         return t.left - 60 < box.right && box.left < t.right + 60 && t.top - 60 < box.bottom && box.top < t.bottom + 60;
       });
       const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return near ? "toast" : top !== null && target.contains(top) ? "clear" : "covered";`,
      element,
    );
  // A toast under the pointer never times out, so the pointer leaves it before a wait.
  const pointerAway = () => driver.actions().move({ x: 10, y: 700 }).perform();
  // The click is tried again until it can land. The pointer stays where it is while a toast
  // times out (a control shown only under the pointer stays shown), unless the toast outstays
  // its 4 s.
  const click = async (locator) => {
    for (let attempt = 0; ; attempt++) {
      try {
        const element = await find(locator, attempt === 0 ? 15000 : 1000);
        const place = await clickPlace(element);
        if (place === "clear") {
          await element.click();
          return;
        }
        if (attempt >= 80) {
          throw new Error(`the click target stayed ${place === "toast" ? "beside a toast" : "covered"}`);
        }
        if (place === "covered" || attempt >= 24) {
          await pointerAway();
        }
        await sleep(250);
      } catch (error) {
        const retry = ["ElementClickInterceptedError", "StaleElementReferenceError", "ElementNotInteractableError"];
        if (!retry.includes(error.name) || attempt >= 80) {
          throw error;
        }
        await pointerAway();
        await sleep(250);
      }
    }
  };
  const type = async (locator, ...keys) => (await find(locator)).sendKeys(...keys);
  // Select all by the keyboard; the driver keeps a modifier of a chord held for the keys after it.
  const selectAll = () => driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
  const replaceText = async (locator, ...keys) => {
    const element = await find(locator);
    await driver.executeScript("arguments[0].focus()", element);
    await selectAll();
    await element.sendKeys(Key.BACK_SPACE, ...keys);
  };
  const toast = (text) =>
    driver.wait(located(By.xpath(`//*[@data-sonner-toast][contains(normalize-space(.), '${text}')]`)), 15000);
  const table = () => shownTable(driver);
  const tableUntil = async (predicate, what) => {
    let last;
    const ok = await driver
      .wait(async () => predicate((last = await table())), 10000)
      .catch(() => false);
    assert.ok(ok, `${what}; the table shows ${JSON.stringify({ ...last, text: undefined })}`);
    return last;
  };
  const stored = async (predicate, what) => {
    let last;
    const ok = await driver
      .wait(async () => {
        last = await bridgeCall(driver, "get_groups");
        return last.ok !== undefined && predicate(last.ok);
      }, 10000)
      .catch(() => false);
    assert.ok(ok, `${what}; the vault holds ${JSON.stringify(last)}`);
    return last.ok;
  };
  const editCell = async (row, column, text, commitKey = Key.ENTER) => {
    await driver.actions().doubleClick(await find(cellAt(row, column))).perform();
    const input = await find(By.css(`input[aria-label="${ja.editLabel}"]`));
    // The input opens with all its text selected, so typing replaces it.
    await input.sendKeys(text, commitKey);
    await driver.wait(until.stalenessOf(input), 5000);
  };
  const unlock = async (password) => {
    const screen = await find(byTestId("auth-screen"));
    await replaceText(byTestId("auth-password-input"), password, Key.ENTER);
    await driver.wait(until.stalenessOf(screen), 30000);
    await find(byTestId("app-root"));
  };
  const lock = async () => {
    await click(buttonNamed(ja.lock));
    await find(byTestId("auth-screen"));
  };
  // The application's window alone (the driver's own screenshot stalls in this web view).
  const keepScreenshot = async (name) => {
    const [pid] = appPids(environment);
    const id = await waitFor(() => visibleWindow(windowTitle, pid));
    assert.ok(id, "the main window is visible");
    // The web process paints a moment after the DOM changed.
    await sleep(400);
    const file = join(artifacts, `${name}.png`);
    const taken = spawnSync("import", ["-window", id, file]);
    assert.equal(taken.status, 0, `import: ${taken.stderr}`);
    return file;
  };
  return { find, click, type, selectAll, replaceText, toast, table, tableUntil, stored, editCell, unlock, lock, keepScreenshot };
}

const utcDate = () => new Date().toISOString().slice(0, 10);

// Shared by the two walks: the backup the first one writes and the vault it sealed.
const exported = { file: null, password: "backup-pass-7", groups: null };

describe("the screens on a fresh data folder", () => {
  let app;
  let ui;
  let driver;
  const master = "first master";
  const changed = "second master";
  const group = "仕事";
  const columns = [...ja.defaultColumns, "ユーザー", "秘密"];
  const rows = [
    ["銀行", "普通口座", "alice@example.com", "s3cr3t-Alpha"],
    ["メール", "仕事用", "bob", "pw-Bravo-2"],
    ["サーバー", "", "root", "Charlie#3"],
  ];
  // What the table draws for those rows: the password column masked, the empty cell as a dash.
  const drawn = (list) => list.map((cells) => cells.map((text, i) => (text === "" ? ja.empty : i === 3 ? ja.masked : text)));

  before(async () => {
    app = await startApp();
    driver = app.driver;
    ui = helpers(driver, app.environment);
    await driver.manage().window().setRect({ width: 1280, height: 720 });
  });
  after(async () => {
    await app?.stop();
  });

  it("sets the master password on the set-up screen and opens the vault", async () => {
    const form = await ui.find(byTestId("setup-password-form"));
    await ui.type(byTestId("setup-password-input"), master);
    await ui.type(byTestId("setup-confirm-password-input"), master, Key.ENTER);
    await driver.wait(until.stalenessOf(form), 30000);
    await ui.find(byTestId("app-root"));
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: true });
  });

  it("builds a group by hand: default columns, two more (one masked), rows and cell edits", async () => {
    await ui.click(buttonNamed(ja.addGroup));
    await ui.type(By.id("group-name"), `  ${group} `, Key.ENTER);
    await ui.tableUntil((t) => t.title === group && t.count === ja.count(0), "the new group is selected, empty");
    assert.deepEqual((await ui.table()).columns, ja.defaultColumns);

    await ui.click(buttonText(ja.addColumn));
    await ui.type(By.id("col-name"), columns[2], Key.ENTER);
    await ui.tableUntil((t) => t.columns.length === 3, "a third column");
    await ui.click(buttonText(ja.addColumn));
    await ui.type(By.id("col-name"), columns[3]);
    await ui.click(By.id("col-is-pwd"));
    await ui.click(buttonText(ja.add));
    let shown = await ui.tableUntil((t) => t.columns.length === 4, "a fourth column");
    assert.deepEqual([shown.columns, shown.masked], [columns, [false, false, false, true]]);

    for (let i = 0; i < rows.length; i++) {
      await ui.click(buttonText(ja.addRow));
    }
    await ui.tableUntil((t) => t.count === ja.count(3) && t.rows.length === 3, "three rows");
    for (const [r, cells] of rows.entries()) {
      for (const [c, text] of cells.entries()) {
        if (text !== "") {
          await ui.editCell(r, c, text);
        }
      }
    }
    await ui.tableUntil((t) => JSON.stringify(t.rows) === JSON.stringify(drawn(rows)), "every cell as typed, masked where asked");

    // A second edit replaces the text; Escape after typing keeps the value.
    await ui.editCell(1, 1, "私用");
    await ui.editCell(2, 2, "zzz", Key.ESCAPE);
    rows[1][1] = "私用";
    await ui.tableUntil((t) => JSON.stringify(t.rows) === JSON.stringify(drawn(rows)), "the edited cell changed, the escaped one not");

    // The vault on disk holds the real values under each column's id.
    const groups = await ui.stored((list) => {
      const mine = list.find((g) => g.name === group);
      return mine?.rows.length === 3 && mine.rows[1].cells[mine.columns[1].id] === "私用";
    }, "the edits are saved");
    const mine = groups.find((g) => g.name === group);
    assert.deepEqual(mine.columns.map((c) => [c.name, c.isPassword]), columns.map((name, i) => [name, i === 3]));
    assert.deepEqual(
      mine.rows.map((row) => mine.columns.map((c) => row.cells[c.id] ?? "")),
      rows,
    );
    assert.equal(groups.length, 2, "the seed group and the new one");
  });

  it("copies a masked cell's real value to the clipboard and finds its row by that value", async () => {
    await ui.click(cellAt(0, 3));
    await ui.toast(ja.copied);
    await ui.find(byTestId("cell-copied-mark"));
    // The clipboard as the user meets it: pasted into the search box, where it also searches.
    const search = await ui.find(By.css(`input[placeholder="${ja.search}"]`));
    // Focused by script: the copy's toast stands over the search box for a while.
    await driver.executeScript("arguments[0].focus()", search);
    await driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
    assert.equal(await search.getAttribute("value"), rows[0][3]);
    await ui.tableUntil((t) => JSON.stringify(t.rows) === JSON.stringify(drawn([rows[0]])), "the row of the masked value");
    // The check mark goes back to the copy icon after its moment.
    await driver.wait(async () => (await driver.findElements(byTestId("cell-copied-mark"))).length === 0, 5000);
    await ui.replaceText(By.css(`input[placeholder="${ja.search}"]`));
    await ui.tableUntil((t) => t.rows.length === 3, "every row once the search is empty");
  });

  it("searches every cell, masked ones with their real values", async () => {
    const searchBox = By.css(`input[placeholder="${ja.search}"]`);
    const cases = [
      { query: "ALICE", titles: ["銀行"] },
      { query: "bravo", titles: ["メール"] },
      { query: "   ", titles: ["銀行", "メール", "サーバー"] },
      { query: " 銀行", titles: [] },
      { query: "", titles: ["銀行", "メール", "サーバー"] },
    ];
    for (const { query, titles } of cases) {
      await ui.replaceText(searchBox, query);
      const shown = await ui.tableUntil(
        (t) => JSON.stringify(t.rows.map((cells) => cells[0])) === JSON.stringify(titles),
        `the query ${JSON.stringify(query)} shows ${titles}`,
      );
      assert.equal(shown.text.includes(ja.noResults), titles.length === 0, `no-results text for ${JSON.stringify(query)}`);
      assert.equal(shown.count, ja.count(3), "the count is of all rows");
    }
  });

  it("moves a row and a column; cells follow their column and the new order is saved", async () => {
    await ui.click(By.xpath(`(//tbody/tr[not(@aria-hidden)])[1]//button[@aria-label='${ja.moveDown}']`));
    [rows[0], rows[1]] = [rows[1], rows[0]];
    await ui.tableUntil((t) => JSON.stringify(t.rows) === JSON.stringify(drawn(rows)), "the first row moved down");

    // The column menu's button is named after its column and shows under the pointer.
    const header = await ui.find(By.xpath(`//thead//th[.//button[@aria-label='${columns[2]}']]`));
    await driver.actions().move({ origin: header }).perform();
    await ui.click(buttonNamed(columns[2]));
    await ui.click(menuItem(ja.moveLeft));
    const order = [0, 2, 1, 3];
    const moved = order.map((i) => columns[i]);
    const shown = await ui.tableUntil((t) => JSON.stringify(t.columns) === JSON.stringify(moved), "the third column moved left");
    assert.deepEqual(shown.rows, drawn(rows).map((cells) => order.map((i) => cells[i])));

    await ui.stored((list) => {
      const mine = list.find((g) => g.name === group);
      return (
        JSON.stringify(mine.columns.map((c) => c.name)) === JSON.stringify(moved) &&
        JSON.stringify(mine.rows.map((row) => row.cells[mine.columns[0].id])) === JSON.stringify(rows.map((r) => r[0]))
      );
    }, "the moves are saved");
    columns.splice(0, columns.length, ...moved);
    rows.forEach((cells, r) => (rows[r] = order.map((i) => cells[i])));
  });

  it("locks by the header's button and shows everything again after the unlock", async () => {
    const before = await ui.table();
    await ui.lock();
    assert.ok("err" in (await bridgeCall(driver, "get_groups")), "the native session is closed too");
    assert.equal(await driver.executeScript(`return document.body.innerText.includes("alice@example.com")`), false);
    await ui.unlock(master);
    const shown = await ui.tableUntil((t) => t.title === group && t.rows.length === 3, "the same group again");
    assert.deepEqual({ ...shown, text: undefined }, { ...before, text: undefined });
  });

  it("shows the main view in both themes and both languages", async () => {
    // Language by the stored settings, theme by the switcher's stored choice, as a restart
    // finds them.
    const state = () =>
      driver.executeScript(`return {
        dark: document.documentElement.classList.contains("dark"),
        lock: document.querySelector("header button:last-of-type")?.getAttribute("aria-label"),
      }`);
    const shots = [
      { theme: "light", language: "ja" },
      { theme: "dark", language: "ja" },
      { theme: "dark", language: "en" },
      { theme: "light", language: "en" },
      // Back to where the rest of the walk expects the page; no picture.
      { theme: "light", language: "ja", last: true },
    ];
    for (const shot of shots) {
      const name = `main-${shot.theme}-${shot.language}`;
      const texts = shot.language === "en" ? en : ja;
      const settings = { theme: "system", language: shot.language, auto_lock_enabled: true, auto_lock_time: 5 };
      assert.deepEqual(await bridgeCall(driver, "save_settings", { settings }), { ok: null });
      await driver.executeScript(`localStorage.setItem("theme", arguments[0])`, shot.theme);
      await driver.navigate().refresh();
      await ui.unlock(master);
      await ui.click(By.xpath(`//aside//button[span[normalize-space(.)='${group}']]`));
      const shown = await ui.tableUntil((t) => t.title === group && t.text.includes(texts.addRow), `${name}: the group in the page's language`);
      assert.deepEqual(await state(), { dark: shot.theme === "dark", lock: texts.lock }, name);
      assert.equal(shown.rows.length, 3);
      if (!shot.last) {
        const file = await ui.keepScreenshot(name);
        assert.ok(readFileSync(file).length > 10000, `${file} holds a picture`);
      }
    }
  });

  it("exports a backup into the download folder under the day's UTC name", async () => {
    const dayBefore = utcDate();
    await ui.click(buttonNamed(ja.export));
    await ui.type(By.id("export-pwd"), exported.password);
    await ui.type(By.id("export-confirm-pwd"), exported.password, Key.ENTER);
    await ui.toast(ja.exportSuccess);
    const folder = app.environment.downloads;
    const names = await driver.wait(async () => {
      const found = readdirSync(folder).filter((name) => name.endsWith(".pavix"));
      return found.length > 0 && found;
    }, 15000);
    assert.equal(names.length, 1);
    assert.ok(
      [dayBefore, utcDate()].map((day) => `pavix_backup_${day}.pavix`).includes(names[0]),
      `file name ${names[0]}`,
    );
    exported.file = join(folder, names[0]);
    // The download may still be written a moment after it appears.
    const record = await driver.wait(() => {
      try {
        return JSON.parse(readFileSync(exported.file, "utf8"));
      } catch {
        return false;
      }
    }, 10000);
    assert.deepEqual(Object.keys(record).sort(), ["ciphertext", "nonce", "salt", "version"]);
    assert.equal(record.version, 1);
    assert.ok(!readFileSync(exported.file, "utf8").includes("alice@example.com"), "the backup is sealed");
    exported.groups = (await bridgeCall(driver, "get_groups")).ok;
    assert.equal(exported.groups.length, 2);
  });

  it("changes the master password; the old one no longer unlocks, the new one does", async () => {
    await ui.click(buttonNamed(ja.settings));
    const settings = await ui.find(By.css('[role="dialog"]'));
    await ui.click(buttonText(ja.changePassword));
    await ui.type(By.id("curr-pwd"), master);
    await ui.type(By.id("new-pwd"), changed);
    await ui.type(By.id("new-pwd-confirm"), changed, Key.ENTER);
    await ui.toast(ja.passwordChanged);
    await driver.wait(async () => (await driver.findElements(By.id("curr-pwd"))).length === 0, 10000);
    await settings.sendKeys(Key.ESCAPE);
    await driver.wait(until.stalenessOf(settings), 5000);

    await ui.lock();
    await ui.replaceText(byTestId("auth-password-input"), master, Key.ENTER);
    await ui.toast(ja.passwordInvalid);
    assert.equal(await (await ui.find(byTestId("auth-password-input"))).getAttribute("value"), master);
    await ui.unlock(changed);
    await ui.tableUntil((t) => t.title === group && JSON.stringify(t.columns) === JSON.stringify(columns), "the vault under the new password");
    assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, exported.groups);
  });
});

describe("restoring the backup into a second fresh data folder", () => {
  let app;
  let ui;
  let driver;

  before(async () => {
    assert.ok(exported.file && existsSync(exported.file), "the first walk wrote a backup");
    app = await startApp(privateEnvironment());
    driver = app.driver;
    ui = helpers(driver, app.environment);
  });
  after(async () => {
    await app?.stop();
  });

  it("restores through the set-up screen, after a wrong password, and unlocks with the backup's password", async () => {
    await ui.find(byTestId("setup-password-form"));
    await ui.click(buttonText(ja.restoreButton));
    const picker = await driver.wait(located(By.css('input[type="file"]')), 10000);
    await picker.sendKeys(exported.file);
    const name = exported.file.split("/").pop();
    await ui.find(By.xpath(`//*[normalize-space(.)='${ja.chosen(name)}']`));

    await ui.type(By.id("import-pwd"), "not the password", Key.ENTER);
    await ui.toast(nativeMismatch);
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: false }, "a failed restore sets nothing");

    const form = await ui.find(By.id("import-pwd"));
    await ui.replaceText(By.id("import-pwd"), exported.password, Key.ENTER);
    await ui.toast(ja.importSuccess);
    await driver.wait(until.stalenessOf(form), 30000);
    await ui.find(byTestId("app-root"));
    assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, exported.groups);
    // The first group of the backup is shown.
    await ui.tableUntil((t) => t.title === exported.groups[0].name, "the backup's first group");

    await ui.lock();
    await ui.unlock(exported.password);
    assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, exported.groups);
  });
});
