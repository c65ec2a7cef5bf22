// Benchmark of the unlocked page at rest in the real window (not a test): the processor time that
// the application and its engine processes spend over a quiet period (default 60 s) with the
// vault unlocked, auto-lock on at 5 minutes and no input, the web process (where the page and its
// timers run) on its own line.
//   usage (from ui/): PAVIX_BINARY=... ../scripts/with-display.sh node e2e/bench/idle-cpu-bench.mjs [SECONDS]
import { readdirSync, readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { By, until } from "selenium-webdriver";
import { appPids, bridgeCall, startApp } from "../harness.mjs";

const seconds = Number(process.argv[2] ?? 60);
const password = "bench-master";
const ticksPerSecond = 100; // USER_HZ on Linux

function processTable() {
  const table = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const close = stat.lastIndexOf(")");
      const name = stat.slice(stat.indexOf("(") + 1, close);
      const fields = stat.slice(close + 2).split(" ");
      table.push({ pid: Number(entry), name, ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone
    }
  }
  return table;
}

// The application process and everything below it: the engine's web and network processes and
// their sandbox helpers.
function cpuTicks(rootPids) {
  const table = processTable();
  const inTree = new Set(rootPids);
  for (let grew = true; grew; ) {
    grew = false;
    for (const proc of table) {
      if (!inTree.has(proc.pid) && inTree.has(proc.ppid)) {
        inTree.add(proc.pid);
        grew = true;
      }
    }
  }
  const mine = table.filter((proc) => inTree.has(proc.pid));
  const sum = (list) => list.reduce((total, proc) => total + proc.ticks, 0);
  return { all: sum(mine), web: sum(mine.filter((proc) => proc.name.startsWith("WebKitWebProces"))) };
}

const app = await startApp();
const driver = app.driver;
try {
  await driver.wait(until.elementLocated(By.css("#root > *")), 15000);
  for (const [cmd, args] of [
    ["set_master_password", { password }],
    ["save_settings", { settings: { theme: "system", language: "ja", auto_lock_enabled: true, auto_lock_time: 5 } }],
    ["lock_app", {}],
  ]) {
    const answer = await bridgeCall(driver, cmd, args);
    if (!("ok" in answer)) {
      throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
    }
  }
  await driver.navigate().refresh();
  const input = await driver.wait(until.elementLocated(By.css('[data-testid="auth-password-input"]')), 20000);
  await input.sendKeys(password);
  await driver.findElement(By.css('[data-testid="auth-unlock-button"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="app-root"]')), 20000);
  // Let the first paint, the update check and the start-up work settle.
  await sleep(5000);

  const roots = appPids(app.environment);
  const start = cpuTicks(roots);
  const startedAt = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const end = cpuTicks(roots);
  const elapsedS = Number(process.hrtime.bigint() - startedAt) / 1e9;
  const stillUnlocked = (await driver.findElements(By.css('[data-testid="app-root"]'))).length === 1;

  const line = (label, ticks) => {
    const cpuS = ticks / ticksPerSecond;
    return `${label}: ${cpuS.toFixed(2)} s of processor time in ${elapsedS.toFixed(1)} s (${((100 * cpuS) / elapsedS).toFixed(2)} %)`;
  };
  console.log(`binary: ${process.env.PAVIX_BINARY ?? "(default)"}; unlocked throughout: ${stillUnlocked}`);
  console.log(line("web process", end.web - start.web));
  console.log(line("all processes", end.all - start.all));
} finally {
  await app.stop();
}
