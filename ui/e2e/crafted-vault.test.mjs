// A crafted backup restored on a fresh data folder in the real window: ids and cell keys named
// like Object.prototype members, shown, edited and saved; on the way, the small texts' size
// and the minutes field's text after leaving it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { bridgeCall, clickVisible, exportedBackup, invokeTool, located, startApp, visibleElement } from "./harness.mjs";

const names = ["__proto__", "constructor", "toString", "hasOwnProperty", "valueOf"];
const backupPassword = "crafted-pass";

// One group per name, each with that name as its id. The first holds a column and a row for
// every name; row i has no cell under column i, so every name is also read where it is absent.
function craftedGroups() {
  const text = (row, column) => `${row.slice(0, 4)}.${column.slice(0, 4)}`;
  const table = {
    id: names[0],
    name: "Crafted",
    columns: names.map((id) => ({ id, name: `col ${id}`, isPassword: false })),
    rows: names.map((id, i) => ({
      id,
      cells: Object.fromEntries(names.filter((_, j) => j !== i).map((column) => [column, text(id, column)])),
    })),
  };
  const others = names.slice(1).map((id) => ({
    id,
    name: `Group ${id}`,
    columns: [{ id, name: "only", isPassword: false }],
    rows: [{ id, cells: Object.fromEntries([[id, `cell ${id}`]]) }],
  }));
  return { groups: [table, ...others], expectedRows: table.rows.map((row) => names.map((column) => (Object.hasOwn(row.cells, column) ? row.cells[column] : "―"))) };
}

// The backup built by the real commands in a data folder of its own.
function writeBackup(groups) {
  const root = mkdtempSync(join(tmpdir(), "pavix-crafted-"));
  const file = join(root, "crafted.pavix");
  writeFileSync(file, exportedBackup(join(root, "data"), groups, backupPassword));
  return { root, file };
}

const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const exactText = (text) => By.xpath(`//*[normalize-space(.)='${text}' and not(*[normalize-space(.)='${text}'])]`);
const fontSize = (driver, element) => driver.executeScript("return getComputedStyle(arguments[0]).fontSize", element);
const rootFilled = (driver) => driver.executeScript(`return document.getElementById("root").children.length > 0`);
const shownTable = (driver) =>
  driver.executeScript(`return {
    title: document.querySelector("section h2")?.textContent ?? null,
    columns: [...document.querySelectorAll("thead th")].slice(1).map((th) => th.textContent.trim()),
    rows: [...document.querySelectorAll("tbody tr:not([aria-hidden])")]
      .map((tr) => [...tr.querySelectorAll('[data-testid="table-cell-value"]')].map((c) => c.textContent))
      .filter((cells) => cells.length > 0),
  }`);
// What a field draws: a number field's typed text is not its value, but its selection shows it.
const drawnText = (driver, element) =>
  driver.executeScript("const f = arguments[0]; f.focus(); f.select(); const s = String(getSelection()); f.blur(); return s;", element);

describe("a crafted backup restored in the real window", () => {
  const { groups, expectedRows } = craftedGroups();
  let backup;
  let builderRoot;
  let app;
  let driver;
  const find = (locator) => visibleElement(driver, locator);
  const click = (locator) => clickVisible(driver, locator);
  const tableUntil = async (predicate, what) => {
    let last;
    const ok = await driver.wait(async () => predicate((last = await shownTable(driver))), 10000).catch(() => false);
    assert.ok(ok, `${what}; the table shows ${JSON.stringify(last)}`);
  };
  const unlock = async () => {
    const screen = await find(byTestId("auth-screen"));
    await (await find(byTestId("auth-password-input"))).sendKeys(backupPassword, Key.ENTER);
    await driver.wait(until.stalenessOf(screen), 30000);
    await find(byTestId("app-root"));
  };

  before(async () => {
    ({ root: builderRoot, file: backup } = writeBackup(groups));
    app = await startApp();
    driver = app.driver;
    await driver.manage().window().setRect({ width: 1280, height: 720 });
  });
  after(async () => {
    await app?.stop();
    if (builderRoot) {
      rmSync(builderRoot, { recursive: true, force: true });
    }
  });

  it("draws the set-up screen's separator and the chosen file's line at the small size", async () => {
    await find(byTestId("setup-password-form"));
    assert.equal(await fontSize(driver, await find(exactText("または"))), "14px");
    await click(By.xpath("//button[normalize-space(.)='バックアップから復元']"));
    await (await driver.wait(located(By.css('input[type="file"]')), 10000)).sendKeys(backup);
    assert.equal(await fontSize(driver, await find(exactText("選択中: crafted.pavix"))), "14px");
  });

  it("restores the backup and shows every row and cell, absent keys as empty", async () => {
    const form = await find(By.id("import-pwd"));
    await form.sendKeys(backupPassword, Key.ENTER);
    await driver.wait(until.stalenessOf(form), 30000);
    await find(byTestId("app-root"));
    await tableUntil(
      (t) => t.title === "Crafted" && JSON.stringify(t.rows) === JSON.stringify(expectedRows),
      "the crafted group with all its cells",
    );
    assert.deepEqual((await shownTable(driver)).columns, names.map((id) => `col ${id}`));
    assert.deepEqual((await bridgeCall(driver, "get_groups")).ok, groups);
  });

  it("selects each group by its id", async () => {
    for (const id of names.slice(1)) {
      await click(exactText(`Group ${id}`));
      await tableUntil((t) => t.title === `Group ${id}` && t.rows[0]?.[0] === `cell ${id}`, `the group ${id}`);
    }
    await click(exactText("Crafted"));
    await tableUntil((t) => t.title === "Crafted", "back to the crafted group");
  });

  it("writes a cell first written under __proto__ into the saved vault", async () => {
    const cell = await find(By.xpath("(//tbody/tr[not(@aria-hidden)])[1]/td[2]//*[@data-testid='table-cell-value']"));
    await driver.actions().doubleClick(cell).perform();
    const input = await find(By.css('input[aria-label="ダブルクリックで編集"]'));
    await input.sendKeys("written", Key.ENTER);
    await driver.wait(until.stalenessOf(input), 5000);
    const saved = await driver.wait(async () => {
      const cells = (await bridgeCall(driver, "get_groups")).ok?.[0]?.rows?.[0]?.cells;
      return cells && Object.hasOwn(cells, "__proto__") && cells;
    }, 10000);
    assert.deepEqual(saved, { ...groups[0].rows[0].cells, ["__proto__"]: "written" });
  });

  it("draws the add-column hint and the inactivity-lock description at the small size", async () => {
    await click(By.xpath("//button[normalize-space(.)='列を追加']"));
    assert.equal(await fontSize(driver, await find(exactText("値を伏せ字表示にし、クリックでコピー可能にします"))), "14px");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(By.id("col-name"))).length === 0, 5000);

    await click(By.css('button[aria-label="設定"]'));
    assert.equal(await fontSize(driver, await find(exactText("一定時間操作がないと自動的にロックします"))), "14px");
  });

  it("shows the minutes field's number in decimal once left", async () => {
    const field = await find(By.id("auto-lock-time"));
    for (const [typed, shown] of [
      ["+12", "12"],
      ["007", "7"],
    ]) {
      await driver.executeScript("arguments[0].focus(); arguments[0].select();", field);
      await field.sendKeys(Key.BACK_SPACE, typed, Key.TAB);
      assert.equal(await drawnText(driver, field), shown, `after typing ${typed}`);
    }
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(By.id("auto-lock-time"))).length === 0, 5000);
  });

  it("opens again after a lock, with the page drawn", async () => {
    await click(By.css('button[aria-label="ロック"]'));
    await unlock();
    assert.ok(await rootFilled(driver), "#root holds the page");
    await tableUntil((t) => t.title === "Crafted" && t.rows.length === names.length && t.rows[0][0] === "written", "the crafted group again");
  });
});
