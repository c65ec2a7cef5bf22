// The inactivity lock in the real window across a sleep: libfaketime moves the wall clock of one
// window's processes 10 minutes ahead while their monotonic clock (the one page timers run on)
// stands still, which is what a suspend looks like to the page. A control window beside it has no
// jump. A cell edit left open is saved by the wake check, the header's Lock and the window timer.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import { bridgeCall, clickVisible, invokeTool, located, privateEnvironment, startApp, waitFor } from "./harness.mjs";

const password = "sleep-pass";
const jumpS = 600;
// The jump comes this long after the faked process starts, once the window is unlocked and the
// edit is open; a slow machine that is not there yet by then fails the check below, not the lock.
const jumpAfterS = 15;
const editLabel = "ダブルクリックで編集";
const group = {
  id: "grp-sleep",
  name: "Sleep",
  columns: [{ id: "c1", name: "Site", isPassword: false }],
  rows: [{ id: "r1", cells: { c1: "old text" } }],
};
const byTestId = (id) => By.css(`[data-testid="${id}"]`);

function fakeTimeLibrary() {
  for (const dir of readdirSync("/usr/lib")) {
    const candidate = join("/usr/lib", dir, "faketime", "libfaketime.so.1");
    if (existsSync(candidate)) {
      return candidate;
    }
  }
  return null;
}

// A vault with one group, auto-lock after 1 minute, locked: what the window finds at its start.
function seedVault(environment) {
  const lines = [
    { cmd: "set_master_password", args: { password } },
    { cmd: "save_groups", args: { groups: [group] } },
    {
      cmd: "save_settings",
      args: { settings: { theme: "system", language: "ja", auto_lock_enabled: true, auto_lock_time: 1 } },
    },
    { cmd: "lock_app" },
  ];
  const run = spawnSync(invokeTool, [], {
    input: lines.map((line) => JSON.stringify(line)).join("\n") + "\n",
    env: environment.env,
    encoding: "utf8",
  });
  assert.equal(run.status, 0, `pavix-invoke: ${run.stderr}`);
  const answers = run.stdout.trim().split("\n").map((line) => JSON.parse(line));
  assert.deepEqual(answers, lines.map(() => ({ ok: null })), "the vault is seeded");
}

const pageClockAheadMs = (driver) => driver.executeScript("return Date.now() - arguments[0]", Date.now());
const isLocked = async (driver) => (await driver.findElements(byTestId("auth-screen"))).length === 1;

async function unlock(driver) {
  const input = await driver.wait(located(byTestId("auth-password-input")), 20000);
  await input.sendKeys(password, Key.ENTER);
  await driver.wait(located(byTestId("app-root")), 20000);
}

// Double-clicks the cell and types over its text, leaving the input open.
async function openEdit(driver, text) {
  const cell = await driver.wait(located(byTestId("table-cell-value")), 15000);
  await driver.actions().doubleClick(cell).perform();
  const input = await driver.wait(located(By.css(`input[aria-label="${editLabel}"]`)), 5000);
  // Typed at the focus once the input holds it with its text selected, so the typing replaces it.
  await driver.wait(
    () =>
      driver.executeScript(`const input = document.activeElement;
        return input?.getAttribute("aria-label") === arguments[0] && input.selectionStart === 0
          && input.selectionEnd === input.value.length;`, editLabel),
    5000,
  );
  await driver.actions().sendKeys(text).perform();
  assert.equal(await input.getAttribute("value"), text);
}

// After the lock: the next unlock reads the vault from the disk, and shows the text typed.
async function assertSavedAfterUnlock(driver, text) {
  await unlock(driver);
  const shown = await waitFor(() =>
    driver.executeScript(`return document.querySelector('[data-testid="table-cell-value"]')?.textContent ?? null`),
  );
  assert.equal(shown, text);
  const read = await bridgeCall(driver, "get_groups");
  assert.equal(read.ok?.[0]?.rows[0]?.cells.c1, text);
}

const library = fakeTimeLibrary();

describe("the inactivity lock after a sleep, in the real window", { skip: library ? false : "libfaketime is not installed (scripts/setup.sh --test)" }, () => {
  let asleep;
  let control;

  before(async () => {
    const awake = privateEnvironment();
    const sleeper = privateEnvironment();
    seedVault(awake);
    seedVault(sleeper);
    // The preload reaches the engine's web process through its sandbox with these variables.
    Object.assign(sleeper.env, {
      LD_PRELOAD: library,
      FAKETIME: `+${jumpS}`,
      FAKETIME_START_AFTER_SECONDS: String(jumpAfterS),
      FAKETIME_DONT_FAKE_MONOTONIC: "1",
    });
    // The control first: the window shown last holds the focus, and with it the open edit (a
    // window that loses the focus ends its edit as a blur).
    control = await startApp(awake);
    await unlock(control.driver);
    asleep = await startApp(sleeper);
  });
  after(async () => {
    await Promise.all([asleep?.stop(), control?.stop()]);
  });

  it("locks within 5 s of a 10-minute jump, the control staying open; every lock saves the open edit", async () => {
    const driver = asleep.driver;
    await unlock(driver);
    await openEdit(driver, "AUTO-open");
    assert.ok(
      Math.abs(await pageClockAheadMs(driver)) < 5000,
      "the edit is open before the jump (raise jumpAfterS on a slow machine)",
    );

    const jumped = await waitFor(async () => (await pageClockAheadMs(driver)) > (jumpS - 5) * 1000, 60000, 100);
    assert.ok(jumped, "the page's wall clock moved ahead");
    const jumpSeenAt = Date.now();
    const locked = await waitFor(() => isLocked(driver), 5000, 100);
    const lockAfterMs = Date.now() - jumpSeenAt;
    assert.ok(locked, "the lock screen shows within 5 s of the jump");
    console.log(`lock screen ${lockAfterMs} ms after the jump was seen`);
    assert.equal(await isLocked(control.driver), false, "the control window stays open over the same seconds");
    await control.stop();
    await assertSavedAfterUnlock(driver, "AUTO-open");

    // The header's Lock with an edit open.
    await openEdit(driver, "LOCK-open");
    await clickVisible(driver, By.css('button[aria-label="ロック"]'));
    await driver.wait(located(byTestId("auth-screen")), 10000);
    await assertSavedAfterUnlock(driver, "LOCK-open");

    // The window timer's own lock, 60 s after the last key, with the edit still open until then.
    await openEdit(driver, "TIMER-open");
    const typedAt = Date.now();
    await sleep(57_000);
    assert.equal(await isLocked(driver), false, "open until the period ends");
    assert.equal((await driver.findElements(By.css(`input[aria-label="${editLabel}"]`))).length, 1);
    assert.ok(await waitFor(() => isLocked(driver), 10000, 100), "locked at the end of the period");
    console.log(`timer lock ${Date.now() - typedAt} ms after the last key`);
    await assertSavedAfterUnlock(driver, "TIMER-open");
  });
});
