// A masked value in the real window under X11 reaches the clipboard or the primary selection
// only when the owner copies it: opening its input publishes nothing, and a triple press on a
// button that closes its screen or dialog copies nothing from the table that appears under the
// pointer. Presses are real X events (xdotool), selections are read with xclip.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key, until } from "selenium-webdriver";
import {
  appPids,
  clickVisible,
  invokeTool,
  privateEnvironment,
  startApp,
  visibleElement,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const masterPassword = "selection-pass";
const secret = "Kx9#masked-value";
const plainText = "plain-cell-text";
const copiedToast = "クリップボードにコピーしました";
const masked = "••••••••";

// One plain column, then masked ones over the rest of the table's width, and rows down past
// the window's middle: whatever lands under a centred button once the table shows is masked.
function vaultGroups() {
  const maskedColumns = [1, 2, 3, 4, 5].map((n) => ({ id: `m${n}`, name: `secret ${n}`, isPassword: true }));
  const rows = Array.from({ length: 24 }, (_, i) => ({
    id: `r${i}`,
    cells: Object.fromEntries([["plain", i === 0 ? plainText : `row ${i}`], ...maskedColumns.map((c) => [c.id, secret])]),
  }));
  return [{ id: "g1", name: "Selection", columns: [{ id: "plain", name: "plain", isPassword: false }, ...maskedColumns], rows }];
}

function writeVault(environment) {
  const lines = [
    { cmd: "set_master_password", args: { password: masterPassword } },
    { cmd: "save_groups", args: { groups: vaultGroups() } },
  ];
  const run = spawnSync(invokeTool, [], {
    input: lines.map((line) => JSON.stringify(line)).join("\n") + "\n",
    env: environment.env,
    encoding: "utf8",
  });
  assert.equal(run.status, 0, `pavix-invoke: ${run.stderr}`);
  assert.deepEqual(run.stdout.trim().split("\n").map((line) => JSON.parse(line)), [{ ok: null }, { ok: null }]);
}

// What another program pastes from the selection (null when nobody owns it).
function selectionText(which) {
  const run = spawnSync("xclip", ["-selection", which, "-o"], { encoding: "utf8", timeout: 5000 });
  return run.status === 0 ? run.stdout : null;
}

function ownSelection(which, text) {
  // -loops 1: the xclip that holds the text ends after the one read that follows.
  spawnSync("xclip", ["-selection", which, "-loops", "1"], { input: text, stdio: ["pipe", "ignore", "ignore"], timeout: 5000 });
}

const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const buttonText = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);
const editInput = By.css('input[aria-label="ダブルクリックで編集"]');

describe("a masked value leaves the window only when the owner copies it", () => {
  let app;
  let driver;
  let windowAt;

  // The screen point at the middle of an element, from the window's place and the element's box.
  const screenPoint = async (element) => {
    const box = await driver.executeScript(
      "const r = arguments[0].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };",
      element,
    );
    return { x: Math.round(windowAt.x + box.x), y: Math.round(windowAt.y + box.y) };
  };
  // A screen point on the element under which the table, hidden by the dialog, has a masked cell.
  const pointOverMaskedCell = async (element) => {
    const box = await driver.executeScript(
      `const r = arguments[0].getBoundingClientRect();
       for (const cell of document.querySelectorAll('[data-testid="table-cell-value"]')) {
         const c = cell.getBoundingClientRect();
         const left = Math.max(r.left, c.left) + 2, right = Math.min(r.right, c.right) - 2;
         const top = Math.max(r.top, c.top) + 2, bottom = Math.min(r.bottom, c.bottom) - 2;
         if (cell.textContent === arguments[1] && left < right && top < bottom) {
           return { x: (left + right) / 2, y: (top + bottom) / 2 };
         }
       }
       return null;`,
      element,
      masked,
    );
    assert.ok(box, "a masked cell lies under the button");
    return { x: Math.round(windowAt.x + box.x), y: Math.round(windowAt.y + box.y) };
  };
  // Every press the page sees from now on: its count within a run and what it landed on.
  const recordPresses = () =>
    driver.executeScript(`
      if (!window.__presses) {
        document.addEventListener("mousedown", (e) => window.__presses.push({
          detail: e.detail,
          on: e.target.closest?.('[data-testid="table-cell-value"]')?.textContent ?? e.target.tagName,
        }), true);
      }
      window.__presses = [];`);
  const presses = () => driver.executeScript("return window.__presses");
  // count quick presses of the left button at point: one run, as the owner's hand makes it.
  const pressAt = (point, count) => {
    const at = [String(point.x), String(point.y)];
    return xdotool("mousemove", ...at, "sleep", "0.1", "click", "--repeat", String(count), "--delay", "120", "1");
  };
  const bodyText = () => driver.executeScript("return document.body.innerText");

  before(async () => {
    assert.equal(spawnSync("xclip", ["-version"]).status, 0, "xclip is missing: scripts/setup.sh --test installs it");
    const environment = privateEnvironment();
    writeVault(environment);
    app = await startApp(environment);
    driver = app.driver;
    await driver.manage().window().setRect({ width: 1280, height: 720 });
    const pid = await waitFor(() => appPids(environment)[0]);
    const main = await waitFor(() =>
      xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "Pavix")
        .out.split("\n")
        .filter(Boolean)
        .map(windowGeometry)
        .find((g) => g.width >= 1000),
    );
    assert.ok(main, "the main window is on the screen");
    windowAt = main;
  });
  after(async () => {
    await app?.stop();
  });

  // After a triple press: a later press of the run landed on a masked cell, and neither the
  // clipboard nor the page shows a copy.
  const assertNothingCopied = async () => {
    await sleep(500);
    const seen = await presses();
    assert.ok(
      seen.some((press) => press.detail > 1 && press.on === masked),
      `a later press of the run lands on a masked cell: ${JSON.stringify(seen)}`,
    );
    assert.ok(!(await bodyText()).includes(copiedToast), "no copy toast");
    assert.equal(selectionText("clipboard"), "before", "the clipboard holds what it held");
    assert.deepEqual(await driver.findElements(editInput), [], "no cell's input opened");
  };

  it("copies nothing when a triple press on Unlock lands its later presses on a masked cell", async () => {
    await (await visibleElement(driver, byTestId("auth-password-input"))).sendKeys(masterPassword);
    const point = await screenPoint(await visibleElement(driver, byTestId("auth-unlock-button")));
    ownSelection("clipboard", "before");
    await recordPresses();
    pressAt(point, 3);
    await visibleElement(driver, byTestId("app-root"));
    await assertNothingCopied();
  });

  it("copies nothing when a triple press on a dialog's Save lands on a masked cell", async () => {
    assert.ok(await waitFor(async () => !(await bodyText()).includes(copiedToast), 15000), "no copy toast left");
    await clickVisible(driver, By.css('button[aria-label="設定"]'));
    const dialog = await visibleElement(driver, By.css('[role="dialog"]'));
    const point = await pointOverMaskedCell(await visibleElement(driver, buttonText("保存")));
    ownSelection("clipboard", "before");
    await recordPresses();
    pressAt(point, 3);
    await driver.wait(until.stalenessOf(dialog), 10000);
    await assertNothingCopied();
  });

  it("opens a masked cell's input without making its value the primary selection", async () => {
    const firstRowCells = async () => driver.findElements(By.css('tbody tr:not([aria-hidden]) [data-testid="table-cell-value"]'));
    const [plainCell] = await firstRowCells();
    assert.equal(await plainCell.getAttribute("textContent"), plainText);
    pressAt(await screenPoint(plainCell), 2);
    const plainInput = await visibleElement(driver, editInput);
    assert.ok(await waitFor(() => selectionText("primary") === plainText), "a plain cell opens with its text selected");
    await plainInput.sendKeys(Key.ESCAPE);

    // A double and a triple press on the masked cell: the input opens with the caret at its end.
    for (const count of [2, 3]) {
      const cell = (await firstRowCells())[1];
      pressAt(await screenPoint(cell), count);
      const input = await visibleElement(driver, editInput);
      assert.equal(await input.getAttribute("value"), secret);
      await sleep(500);
      assert.equal(selectionText("primary"), plainText, `after ${count} presses the primary selection is the plain cell's`);
      const range = await driver.executeScript("return [arguments[0].selectionStart, arguments[0].selectionEnd]", input);
      assert.deepEqual(range, [secret.length, secret.length], `after ${count} presses the caret is at the end`);
      await input.sendKeys(Key.ESCAPE);
    }
  });

  it("puts exactly the masked value on the clipboard for one click, and leaves the primary selection", async () => {
    const cell = (await driver.findElements(By.css('tbody tr:not([aria-hidden]) [data-testid="table-cell-value"]')))[1];
    assert.equal(await cell.getAttribute("textContent"), masked);
    // The double presses before copied on purpose; their toasts go first.
    assert.ok(await waitFor(async () => !(await bodyText()).includes(copiedToast), 15000), "earlier toasts gone");
    ownSelection("clipboard", "before");
    pressAt(await screenPoint(cell), 1);
    assert.ok(await waitFor(async () => (await bodyText()).includes(copiedToast)), "the copy toast");
    assert.equal(await waitFor(() => (selectionText("clipboard") === secret ? secret : null)), secret);
    assert.equal(selectionText("primary"), plainText);
  });
});
