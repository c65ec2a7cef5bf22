// What a local reader of the running application finds: the process refuses same-user readers;
// and after set-up, lock, unlock and lock no copy of the master password stays where the
// application's own code keeps it. The web engine's copies (its script strings, in the
// application process and in the web processes) are reported, not asserted: not ours to wipe.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { appPids, artifacts, binary, endAll, located, privateEnvironment, startApp, waitFor } from "./harness.mjs";

const isRoot = process.getuid?.() === 0;
const scanner = new URL("./memscan.py", import.meta.url).pathname;
// Distinctive, and longer than a short-string buffer, with a non-ASCII letter so that the
// UTF-8 and UTF-16 forms differ from a plain byte pattern.
const PASSWORD = "Pvx-memscan-7fQ9zK2ä-master";

function children(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) {
        found.push(Number(entry));
      }
    } catch {
      // gone
    }
  }
  return found;
}

function descendants(pid) {
  const all = [];
  for (let queue = children(pid); queue.length; ) {
    const next = queue.shift();
    all.push(next);
    queue.push(...children(next));
  }
  return all;
}

// As root, reader and target both run without CAP_SYS_PTRACE (and so with the same
// capabilities): what decides then is what decides between two processes of one plain user.
const sameUser = isRoot ? ["setpriv", "--inh-caps=-sys_ptrace", "--bounding-set=-sys_ptrace"] : [];

function launchSameUser(command, env) {
  const all = [...sameUser, ...command];
  return spawn(all[0], all.slice(1), { env, stdio: "ignore" });
}

// Reads a few bytes of /proc/PID/mem as such a process.
function readableBySameUser(pid) {
  const read = [
    `start = int(open("/proc/${pid}/maps").readline().split("-")[0], 16)`,
    `mem = open("/proc/${pid}/mem", "rb", buffering=0)`,
    "mem.seek(start)",
    "assert len(mem.read(16)) == 16",
  ].join("\n");
  const command = [...sameUser, "python3", "-c", read];
  const result = spawnSync(command[0], command.slice(1), { encoding: "utf8" });
  return { ok: result.status === 0, err: result.stderr.trim() };
}

// Calls the bridge the way the page does. The password is built inside the page, so that it
// never travels whole through the automation channel (which would leave the engine's copies
// in the application process, copies that the page's own calls do not make).
async function call(driver, cmd, withPassword) {
  const text = await driver.executeScript(
    `const args = arguments[1] ? { password: arguments[1].split("").reverse().join("") } : {};
     return window.webkit.messageHandlers.pavix
       .postMessage(JSON.stringify({ cmd: arguments[0], args }))
       .catch((e) => JSON.stringify({ thrown: String(e) }));`,
    cmd,
    withPassword ? [...PASSWORD].reverse().join("") : null,
  );
  return JSON.parse(text);
}

function scan(pids) {
  const hex = Buffer.from(PASSWORD, "utf8").toString("hex");
  const result = spawnSync("python3", [scanner, hex, ...pids.map(String)], {
    encoding: "utf8",
    maxBuffer: 16 << 20,
  });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

describe("the application process", () => {
  it("is not readable by another process of the same user", async () => {
    const environment = privateEnvironment();
    const control = launchSameUser(["sleep", "30"], environment.env);
    const app = launchSameUser([binary], environment.env);
    try {
      // The application makes itself non-dumpable first thing; give it that moment.
      await sleep(1000);
      const controlRead = readableBySameUser(control.pid);
      assert.ok(controlRead.ok, `the reader works on an ordinary process: ${controlRead.err}`);
      assert.equal(app.exitCode, null, "the application runs");
      const appRead = readableBySameUser(app.pid);
      assert.equal(appRead.ok, false, "the application's memory must be closed to same-user readers");
    } finally {
      control.kill("SIGKILL");
      app.kill("SIGTERM");
      await endAll(environment);
    }
  });
});

describe("secrets in the application's memory", () => {
  let app;
  let pid;
  before(async () => {
    app = await startApp();
    await app.driver.wait(located(By.css("#root > *")), 15000);
    [pid] = await waitFor(() => appPids(app.environment).length === 1 && appPids(app.environment));
  });
  after(async () => {
    await app?.stop();
  });

  it("keeps no copy of the master password of its own after set-up, lock, unlock and lock", { skip: !isRoot && "needs root to read /proc/PID/mem" }, async () => {
    const driver = app.driver;
    assert.deepEqual(await call(driver, "set_master_password", true), { ok: null });
    assert.deepEqual(await call(driver, "lock_app"), { ok: null });
    assert.deepEqual(await call(driver, "verify_master_password", true), { ok: true });
    assert.deepEqual(await call(driver, "lock_app"), { ok: null });
    await sleep(500);

    const web = descendants(pid);
    const report = scan([pid, ...web]);
    writeFileSync(join(artifacts, "memscan.json"), JSON.stringify(report, null, 2));
    const total = (entry) =>
      entry.hits.reduce((sum, hit) => sum + hit.utf8 + hit.utf16 + (hit.latin1 ?? 0), 0);
    for (const [scanned, entry] of Object.entries(report)) {
      const where = entry.hits.map(
        (hit) => `${hit.map}@${hit.start}: utf8 ${hit.utf8}, utf16 ${hit.utf16}, latin1 ${hit.latin1 ?? 0}`,
      );
      console.log(`memscan ${entry.name} (${scanned}): ${total(entry)} ${where.join("; ")}`);
    }
    const own = report[String(pid)];
    assert.ok(!own.error, own.error);
    // Our code holds the password only as UTF-8, in malloc's heap. The engine keeps its script
    // strings (Latin-1 or UTF-16) in mappings of its own; those copies are reported above.
    const ours = own.hits.filter((hit) => hit.utf8 > 0 || hit.map === "[heap]");
    assert.deepEqual(ours, [], "no copy of the password where the application's own code keeps it");
  });
});
