// The window keeps to its page against the engine's own paths: links dropped from another
// program, the context menu, a reload and a killed web process. The vault is unlocked through
// the page, so every check starts from what a user sees. WebDriver ends its session when the
// web process dies, so the application is started here and each session attaches to it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Builder, By, Capabilities, Key, until } from "selenium-webdriver";
import {
  appPids,
  binary,
  bridgeCall,
  endAll,
  launchPlain,
  located,
  privateEnvironment,
  track,
  visibleWindow,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const dragSource = resolve(process.env.PAVIX_DRAG_SOURCE ?? join(dirname(binary), "../../tests/tools/pavix-drag-source"));
const TITLE = "Pavix v0.1.6";
const PAGE = "pavix://localhost/index.html";
const sessionInvalid = "認証セッションが無効またはロックされています";
const password = "guard-master-1";
const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const searchField = By.css(`input[placeholder="検索..."]`);
const firstCell = By.xpath(`(//tbody/tr[not(@aria-hidden)])[1]/td[2]//*[@data-testid='table-cell-value']`);
const editField = By.css(`input[aria-label="ダブルクリックで編集"]`);

const freePort = () =>
  new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on("error", fail);
  });

// The application under automation with its inspector server on a port of ours; connect()
// starts a WebDriver that attaches to it, in place of one whose session ended.
async function attachedApp() {
  const environment = privateEnvironment();
  const inspector = await freePort();
  environment.env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${inspector}`;
  // A line each time the view finished loading the page.
  environment.env.PAVIX_LOAD_MARKER = join(environment.root, "page-loads");
  const run = launchPlain(environment, ["--automation"]);
  const app = {
    environment,
    run,
    driver: null,
    driverProcess: null,
    async connect() {
      this.driverProcess?.kill("SIGKILL");
      const port = await freePort();
      this.driverProcess = track(
        spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspector}`], {
          env: environment.env,
          stdio: ["ignore", "ignore", "ignore"],
          detached: true,
        }),
      );
      for (let attempt = 0; ; attempt++) {
        try {
          this.driver = await new Builder()
            .usingServer(`http://127.0.0.1:${port}`)
            .withCapabilities(new Capabilities({ browserName: "pavix" }))
            .build();
          return this.driver;
        } catch (error) {
          if (attempt >= 100) {
            throw error;
          }
          await sleep(100);
        }
      }
    },
    async stop() {
      await this.driver?.quit().catch(() => {});
      this.driverProcess?.kill("SIGKILL");
      await endAll(environment);
    },
  };
  await app.connect();
  return app;
}

// The processes under pid, the engine's sandbox between them included.
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone
    }
  }
  const found = [];
  const open = [pid];
  while (open.length > 0) {
    for (const child of children.get(open.pop()) ?? []) {
      found.push(child);
      open.push(child);
    }
  }
  return found;
}

// The application's own web processes, never another run's.
function webProcesses(environment) {
  const [pid] = appPids(environment);
  return descendants(pid).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/cmdline`, "latin1").split("\0")[0].endsWith("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

// The centre of an element in screen coordinates (the window has no frame: no window manager).
async function onScreen(driver, environment, locator) {
  const element = await driver.wait(located(locator), 15000);
  const rect = await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    element,
  );
  const id = await waitFor(() => visibleWindow(TITLE, appPids(environment)[0]));
  const origin = windowGeometry(id);
  return { x: Math.round(origin.x + rect.x), y: Math.round(origin.y + rect.y) };
}

// A drag from another program's window onto the point, with the pointer as a user moves it.
async function dropOnto(kind, value, to) {
  const at = { x: 1380, y: 820 };
  const source = track(spawn(dragSource, [String(at.x), String(at.y), kind, value], { stdio: ["ignore", "pipe", "pipe"], detached: true }));
  let said = "";
  source.stdout.on("data", (chunk) => (said += chunk));
  try {
    assert.ok(await waitFor(() => said.includes("ready"), 10000), "the drag source is shown");
    await sleep(300);
    const from = { x: at.x + 80, y: at.y + 40 };
    const moves = [
      [from.x, from.y], [from.x - 15, from.y - 15], [from.x - 60, from.y - 60],
      [to.x + 30, to.y + 30], [to.x + 5, to.y + 5], [to.x, to.y],
    ];
    xdotool("mousemove", String(from.x), String(from.y), "sleep", "0.2", "mousedown", "1");
    for (const [x, y] of moves) {
      xdotool("mousemove", String(x), String(y), "sleep", "0.15");
    }
    await sleep(400);
    xdotool("mouseup", "1");
    assert.ok(await waitFor(() => said.includes("ended"), 10000), `the drag of ${value} ended`);
    await sleep(800);
  } finally {
    source.kill("SIGKILL");
  }
}

async function unlock(driver) {
  const input = await driver.wait(located(byTestId("auth-password-input")), 15000);
  await driver.wait(until.elementIsVisible(input), 10000);
  await input.sendKeys(password, Key.ENTER);
  await driver.wait(located(byTestId("app-root")), 30000);
}

// The window's visible X windows: the main one, the tray icon, and a menu while one is open.
const windowsOf = (environment) =>
  new Set(xdotool("search", "--onlyvisible", "--pid", String(appPids(environment)[0]), ".*").out.split("\n").filter(Boolean));

describe("the window keeps to its page", () => {
  let app;
  let driver;
  let saved;
  before(async () => {
    app = await attachedApp();
    driver = app.driver;
    await driver.wait(located(By.css("#root > *")), 15000);
    assert.deepEqual(await bridgeCall(driver, "set_master_password", { password }), { ok: null });
    saved = (await bridgeCall(driver, "get_groups")).ok;
    await driver.navigate().refresh();
    await unlock(driver);
  });
  after(async () => {
    await app?.stop();
  });

  it("stays on the page when links are dropped on it, and takes a dropped text into a field", async () => {
    await driver.executeScript(`window.__sameDocument = true;`);
    const empty = await onScreen(driver, app.environment, By.css("section h2"));
    for (const link of ["about:blank", "pavix://localhost/nothing-here.html", "javascript:document.title='dropped'"]) {
      await dropOnto("--uri", link, empty);
      assert.equal(await driver.getCurrentUrl(), PAGE, `${link}: the view stays on the page`);
      assert.deepEqual(
        await driver.executeScript(`return [window.__sameDocument === true, document.title]`),
        [true, "Pavix"],
        `${link}: the same document, untouched`,
      );
      assert.deepEqual(await bridgeCall(driver, "get_groups"), { ok: saved }, `${link}: the page is still unlocked`);
    }
    await dropOnto("--text", "dropped words", await onScreen(driver, app.environment, searchField));
    assert.equal(await (await driver.findElement(searchField)).getAttribute("value"), "dropped words");
    await (await driver.findElement(searchField)).clear();
  });

  it("offers no menu of browser controls outside a field, and the editing menu in one", async () => {
    const before = windowsOf(app.environment);
    const rightClick = async (point) => {
      xdotool("mousemove", String(point.x), String(point.y), "sleep", "0.2", "click", "3");
      await sleep(1000);
      const opened = [...windowsOf(app.environment)].filter((id) => !before.has(id));
      xdotool("key", "Escape");
      await waitFor(() => windowsOf(app.environment).size === before.size, 3000);
      return opened;
    };
    assert.deepEqual(await rightClick(await onScreen(driver, app.environment, By.css("section h2"))), [], "no menu on the page");
    assert.ok((await rightClick(await onScreen(driver, app.environment, searchField))).length > 0, "a menu in the field");
    assert.equal(await driver.getCurrentUrl(), PAGE);
  });

  it("locks on a reload before the page runs again", async () => {
    await driver.navigate().refresh();
    await driver.wait(located(byTestId("auth-password-input")), 15000);
    assert.deepEqual(await bridgeCall(driver, "get_groups"), { err: sessionInvalid });
    await unlock(driver);
  });

  it("brings the lock screen back within 10 s of a killed web process, locked, unlocked and editing", async () => {
    const states = [
      ["unlocked", async () => {}],
      ["editing", async () => {
        await driver.actions().doubleClick(await driver.wait(located(firstCell), 10000)).perform();
        await (await driver.wait(located(editField), 10000)).sendKeys("never saved");
      }],
      ["locked", async () => {
        assert.deepEqual(await bridgeCall(driver, "lock_app"), { ok: null });
      }],
    ];
    for (const [name, reach] of states) {
      await reach();
      const killed = webProcesses(app.environment);
      assert.equal(killed.length, 1, `${name}: one web process`);
      const started = Date.now();
      process.kill(killed[0], "SIGKILL");
      const fresh = await waitFor(() => webProcesses(app.environment).find((pid) => pid !== killed[0]), 10000);
      assert.ok(fresh, `${name}: a new web process runs`);
      driver = await app.connect();
      await driver.wait(located(byTestId("auth-password-input")), Math.max(1, 10000 - (Date.now() - started)));
      const seconds = ((Date.now() - started) / 1000).toFixed(1);
      process.stdout.write(`# page-guard: ${name}: lock screen back ${seconds} s after the kill\n`);
      assert.deepEqual(await bridgeCall(driver, "get_groups"), { err: sessionInvalid }, `${name}: the session was locked`);
      await unlock(driver);
      assert.deepEqual(await bridgeCall(driver, "get_groups"), { ok: saved }, `${name}: nothing saved was lost`);
    }
  });

  // Each kill waits for the page to have loaded again: the engine ends the whole program when
  // its web process dies before it has even started.
  it("stops bringing the page back when the web process keeps ending, and says so", async () => {
    const loads = () => {
      try {
        return readFileSync(app.environment.env.PAVIX_LOAD_MARKER, "utf8").split("\n").filter(Boolean).length;
      } catch {
        return 0;
      }
    };
    const gaveUp = () => app.run.stderr.includes("keeps ending");
    let kills = 0;
    while (!gaveUp() && kills < 10) {
      const [current] = webProcesses(app.environment);
      assert.ok(current, "a web process runs until the program stops loading the page");
      const loaded = loads();
      process.kill(current, "SIGKILL");
      kills++;
      await waitFor(() => gaveUp() || loads() > loaded, 10000);
    }
    process.stdout.write(`# page-guard: the page was not loaded again after ${kills} kills in a row\n`);
    assert.match(app.run.stderr, /web engine keeps ending/);
    await sleep(1500);
    assert.deepEqual(webProcesses(app.environment), [], "no web process is started again");
    assert.equal(appPids(app.environment).length, 1, "the program still runs");
  });
});
