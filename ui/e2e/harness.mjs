// Starts the real application under WebKitWebDriver for one test run: its own data folder,
// download folder, config folder and single-instance identifier, so runs never meet a user's
// vault or each other.
import { spawn, spawnSync } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, afterEach, beforeEach } from "node:test";
import { Builder, Capabilities, Condition, error, until } from "selenium-webdriver";

export const binary = resolve(process.env.PAVIX_BINARY ?? "build/test/src/main/pavix");
// The command driver built beside the binary: vaults and backups made by the real commands.
export const invokeTool = resolve(process.env.PAVIX_INVOKE ?? join(dirname(binary), "../../tests/tools/pavix-invoke"));
export const artifacts = resolve(process.env.PAVIX_ARTIFACTS ?? "build/test/test-artifacts");
mkdirSync(artifacts, { recursive: true });

async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on("error", fail);
  });
}

// Every private root goes when the test process ends (one a test still has mounted stays).
const roots = [];
process.on("exit", () => {
  for (const root of roots) {
    try {
      rmSync(root, { recursive: true, force: true });
    } catch {}
  }
});

// Each process the harness starts leads a process group of its own, so that it can be ended
// with whatever it started in turn (the driver's application, the engine's processes). A test
// that fails ends what it started; the file's end ends the rest, so that nothing left running
// keeps the test process waiting. Entries name the test that was running, or null in a hook.
const started = new Set();
const environments = [];
let runningTest = null;

export function track(child) {
  const entry = { child, test: runningTest };
  started.add(entry);
  child.on("close", () => started.delete(entry));
  child.on("error", () => started.delete(entry));
  return child;
}

function signalGroup(child, name) {
  try {
    process.kill(-child.pid, name);
  } catch {
    try {
      child.kill(name);
    } catch {}
  }
}

// Asked first, then killed; their pipes are let go, whoever still holds the other end.
async function endStarted(test) {
  const entries = [...started].filter((entry) => test === undefined || entry.test === test);
  entries.forEach((entry) => signalGroup(entry.child, "SIGTERM"));
  await waitFor(() => entries.every((entry) => !started.has(entry)), 3000);
  for (const { child } of entries) {
    signalGroup(child, "SIGKILL");
    [child.stdin, child.stdout, child.stderr].forEach((stream) => stream?.destroy());
    child.unref();
  }
  entries.forEach((entry) => started.delete(entry));
  for (const { environment } of environments.filter((entry) => test === undefined || entry.test === test)) {
    await endAll(environment);
  }
}

// A test that runs past this is stopped: what it started is killed, which ends most waits; a
// test that still does not end takes the test process with it, failing, instead of the
// runner's limit.
const testLimitMs = Number(process.env.PAVIX_E2E_TEST_LIMIT_S ?? 240) * 1000;
let watchdog;

function overrun(test) {
  process.stderr.write(`e2e: "${test}" ran past ${testLimitMs / 1000} s; ending what it started\n`);
  for (const { child } of started) {
    signalGroup(child, "SIGKILL");
  }
  for (const { environment } of environments) {
    appPids(environment).forEach((pid) => {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    });
  }
  setTimeout(() => {
    process.stderr.write(`e2e: "${test}" did not end once its processes had; stopping\n`);
    process.exit(1);
  }, 15000).unref();
}

beforeEach((t) => {
  runningTest = t.fullName;
  watchdog = setTimeout(() => overrun(t.fullName), testLimitMs);
  watchdog.unref();
});

afterEach(async (t) => {
  clearTimeout(watchdog);
  runningTest = null;
  if (!t.passed) {
    await endStarted(t.fullName);
  }
});

after(() => endStarted());

// A private environment: XDG folders under one temporary root (the runtime folder 0700, as a
// login session makes it) and a user-dirs file that points the Downloads folder into it, or at
// the given one (programs of one account that share a Downloads folder).
export function privateEnvironment({ downloads: sharedDownloads } = {}) {
  const root = mkdtempSync(join(tmpdir(), "pavix-e2e-"));
  roots.push(root);
  const downloads = sharedDownloads ?? join(root, "downloads");
  const config = join(root, "config");
  const runtime = join(root, "runtime");
  mkdirSync(downloads, { recursive: true });
  mkdirSync(config, { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  writeFileSync(join(config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const instance = `pavix-e2e-${process.pid}-${Math.random().toString(36).slice(2, 8)}`;
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_CONFIG_HOME: config,
    XDG_RUNTIME_DIR: runtime,
    PAVIX_INSTANCE_ID: instance,
    LANG: process.env.LANG ?? "C.UTF-8",
  };
  const socketName = `${instance.replace(/[.-]/g, "_")}_si.sock`;
  // Where the socket goes when the runtime folder is not used: a test that takes
  // XDG_RUNTIME_DIR away sees the program there.
  const tmpSocket = `/tmp/${socketName}`;
  const environment = { root, downloads, env, instance, runtime, socket: join(runtime, socketName), tmpSocket };
  environments.push({ environment, test: runningTest });
  return environment;
}

// Ends what is left of a run's processes the orderly way, then by force, and removes a socket
// file that a forced end left behind, and the run's instance lock file.
export async function endAll(environment) {
  const signal = (pids, name) => pids.forEach((pid) => { try { process.kill(pid, name); } catch {} });
  signal(appPids(environment), "SIGTERM");
  await waitFor(() => appPids(environment).length === 0, 5000);
  signal(appPids(environment), "SIGKILL");
  for (const socket of [environment.socket, environment.tmpSocket]) {
    rmSync(socket, { recursive: true, force: true });
    rmSync(`${socket}.lock`, { recursive: true, force: true });
  }
}

// One WebDriver session on the real binary started with --automation.
export async function startApp(environment = privateEnvironment()) {
  const port = await freePort();
  const driverProcess = track(
    spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`], {
      env: environment.env,
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
    }),
  );
  let driverErrors = "";
  driverProcess.stderr.on("data", (chunk) => (driverErrors += chunk));
  const capabilities = new Capabilities({
    browserName: "pavix",
    "webkitgtk:browserOptions": { binary, args: ["--automation"] },
  });
  let driver;
  for (let attempt = 0; attempt < 50 && !driver; attempt++) {
    try {
      driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities(capabilities)
        .build();
    } catch (error) {
      if (attempt === 49) {
        driverProcess.kill();
        throw new Error(`no WebDriver session: ${error.message}\n${driverErrors}`);
      }
      await sleep(100);
    }
  }
  const app = {
    driver,
    environment,
    async stop() {
      try {
        await driver.quit();
      } catch {
        // the application may already have ended
      }
      driverProcess.kill();
      await endAll(environment);
    },
  };
  return app;
}

// Calls the page bridge the way the page does and returns the decoded envelope. A synchronous
// script whose result is a promise: WebKit runs asynchronous scripts in a world of their own,
// which is not the page's and has no part in the page's bridge.
export async function bridgeCall(driver, cmd, args) {
  const text = await driver.executeScript(
    `return window.webkit.messageHandlers.pavix
       .postMessage(JSON.stringify({ cmd: arguments[0], args: arguments[1] }))
       .catch((e) => JSON.stringify({ thrown: String(e) }));`,
    cmd,
    args ?? {},
  );
  return JSON.parse(text);
}

export async function screenshot(name) {
  // The web process paints a moment after the DOM changed; give it that moment.
  await sleep(500);
  const file = join(artifacts, `${name}.png`);
  spawnSync("import", ["-window", "root", file]);
  return file;
}

// X11 helpers: window ids and geometry of our window, found by its title.
export function xdotool(...args) {
  const result = spawnSync("xdotool", args, { encoding: "utf8" });
  return { code: result.status, out: result.stdout.trim(), err: result.stderr.trim() };
}

export async function waitFor(predicate, timeoutMs = 10000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const value = await predicate();
    if (value) {
      return value;
    }
    await sleep(stepMs);
  }
  return predicate();
}

export { existsSync };

// The processes of the binary that run in one private environment (found by its instance
// identifier, which they inherit), so tests never take another run's window for theirs.
export function appPids(environment) {
  const marker = `PAVIX_INSTANCE_ID=${environment.instance}`;
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) {
        continue;
      }
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(marker)) {
        pids.push(Number(entry));
      }
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

// The visible X window of process pid whose name is exactly name (xdotool matches
// case-insensitively, so the exact name is checked here), or null.
export function visibleWindow(name, pid) {
  const found = xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", `^${name}$`);
  for (const id of found.out.split("\n").filter(Boolean)) {
    if (xdotool("getwindowname", id).out === name) {
      return id;
    }
  }
  return null;
}

export function windowGeometry(id) {
  const out = xdotool("getwindowgeometry", "--shell", id).out;
  const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(out)?.[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// The tray icon of process pid: a small visible window named after the product.
export function trayIcon(pid) {
  const id = visibleWindow("Pavix", pid);
  return id ? windowGeometry(id) : null;
}

export function clickTray(button, pid) {
  const icon = trayIcon(pid);
  if (!icon) {
    throw new Error("no tray icon");
  }
  const x = icon.x + Math.floor(icon.width / 2);
  const y = icon.y + Math.floor(icon.height / 2);
  // No --sync: it waits for a movement that never comes when the pointer is already there.
  return xdotool("mousemove", String(x), String(y), "sleep", "0.1", "click", String(button));
}

export function requestClose(windowId) {
  return spawnSync("python3", [new URL("./wm_delete.py", import.meta.url).pathname, windowId], {
    encoding: "utf8",
  });
}

// The plain application (no WebDriver), for what only a user's launch shows: exit codes,
// the single-instance socket, the tray. options go to spawn (uid and gid run it as another user).
export function launchPlain(environment, args = [], options = {}) {
  const child = track(spawn(binary, args, { env: environment.env, stdio: ["ignore", "pipe", "pipe"], detached: true, ...options }));
  const run = { child, stderr: "", exit: null };
  child.stderr.on("data", (chunk) => (run.stderr += chunk));
  run.exited = new Promise((done) => {
    child.on("exit", (code, signal) => {
      run.exit = { code, signal };
      done(run.exit);
    });
  });
  return run;
}

// The element once it is there and shown.
export async function visibleElement(driver, locator) {
  const element = await driver.wait(located(locator), 15000);
  await driver.wait(until.elementIsVisible(element), 15000);
  return element;
}

// A click on the element, tried again while a toast or a closing dialog stands over it for a
// moment, or React replaces the node.
export async function clickVisible(driver, locator) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await (await visibleElement(driver, locator)).click();
    } catch (e) {
      if (attempt >= 40 || !["ElementClickInterceptedError", "StaleElementReferenceError"].includes(e.name)) {
        throw e;
      }
      await driver.actions().move({ x: 10, y: 700 }).perform();
      await sleep(250);
    }
  }
}

// React may replace a node between WebKitWebDriver's find and its making of the handle, which
// it reports as a stale element: while waiting for an element, that only means look again.
export function located(by) {
  return new Condition(`an element located by ${by}`, async (driver) => {
    try {
      const found = await driver.findElements(by);
      return found[0] ?? null;
    } catch (e) {
      // A page being replaced (a navigation the test started) has no frame for a moment.
      if (e instanceof error.StaleElementReferenceError || e instanceof error.NoSuchFrameError) {
        return null;
      }
      throw e;
    }
  });
}

// The text of a backup of the groups under exportPassword, made by the real commands in a vault
// of its own under dataHome.
export function exportedBackup(dataHome, groups, exportPassword) {
  const lines = [
    { cmd: "set_master_password", args: { password: "builder-pass" } },
    { cmd: "save_groups", args: { groups } },
    { cmd: "export_data", args: { exportPassword } },
  ];
  const run = spawnSync(invokeTool, [], {
    input: lines.map((line) => JSON.stringify(line)).join("\n") + "\n",
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    encoding: "utf8",
  });
  if (run.status !== 0) {
    throw new Error(`pavix-invoke: ${run.stderr}`);
  }
  const answers = run.stdout.trim().split("\n").map((line) => JSON.parse(line));
  if (answers[0]?.ok !== null || answers[1]?.ok !== null || typeof answers[2]?.ok !== "string") {
    throw new Error(`the builder vault did not export: ${run.stdout}`);
  }
  return answers[2].ok;
}
