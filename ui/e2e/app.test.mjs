// End-to-end tests of the real binary in a real window: page policy, bridge, window, tray,
// close-to-hide, second launch, quit, stale socket, downloads, and the first-run smoke path.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By, until } from "selenium-webdriver";
import {
  appPids,
  bridgeCall,
  clickTray,
  endAll,
  launchPlain,
  located,
  privateEnvironment,
  requestClose,
  screenshot,
  startApp,
  trayIcon,
  visibleWindow,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const TITLE = "Pavix v0.1.6";

describe("the page under WebDriver", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.driver.wait(located(By.css("#root > *")), 15000);
  });
  after(async () => {
    await app?.stop();
  });

  it("runs the page script and refuses an inline one", async () => {
    const driver = app.driver;
    assert.equal(await driver.getCurrentUrl(), "pavix://localhost/index.html");
    const children = await driver.executeScript("return document.getElementById('root').children.length");
    assert.ok(children > 0, "the page script rendered into #root");
    const inlineRan = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const script = document.createElement("script");
      script.textContent = "window.__pavixInlineRan = true";
      document.body.appendChild(script);
      setTimeout(() => done(window.__pavixInlineRan === true), 200);`);
    assert.equal(inlineRan, false, "an inline script must be refused by the policy");
    assert.equal(await driver.executeScript("return window.isSecureContext"), true);
  });

  it("answers get_settings with the defaults and rejects what it must", async () => {
    const driver = app.driver;
    assert.deepEqual(await bridgeCall(driver, "get_settings"), {
      ok: { theme: "system", language: "ja", auto_lock_enabled: true, auto_lock_time: 5 },
    });
    const cases = [
      ["no_such_command", { err: "no command named `no_such_command`" }],
      ["plugin:window|set_title", { err: "Command plugin:window|set_title not allowed by ACL" }],
      ["plugin:app|app_hide", { err: "Command plugin:app|app_hide not allowed by ACL" }],
      ["plugin:opener|open_path", { err: "Command plugin:opener|open_path not allowed by ACL" }],
    ];
    for (const [cmd, expected] of cases) {
      assert.deepEqual(await bridgeCall(driver, cmd), expected, cmd);
    }
    const file = await bridgeCall(driver, "plugin:opener|open_url", { url: "file:///etc/passwd" });
    assert.match(file.err, /not allowed by the opener scope/);
  });

  it("answers no call from a frame inside the page, even a sandboxed one of origin null", async () => {
    const driver = app.driver;
    // In the frame's own script world, as a script of the frame would call.
    const post = `const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pavix;
      if (!handler) { return { origin: window.origin, envelopes: null }; }
      return Promise.all(arguments[0].map((message) => handler.postMessage(JSON.stringify(message))))
        .then((replies) => ({ origin: window.origin, envelopes: replies.map((r) => JSON.parse(r)) }),
              (e) => ({ origin: window.origin, thrown: String(e) }));`;
    const messages = [
      { cmd: "set_master_password", args: { password: "from-a-frame" } },
      { cmd: "get_settings", args: {} },
      { cmd: "plugin:updater|check", args: {} },
      { cmd: "plugin:opener|open_url", args: { url: "https://example.invalid/frame" } },
      { cmd: "plugin:event|listen", args: { event: "download-ended", url: "blob:null/x", handler: "__CHANNEL__:1" } },
    ];
    const refused = [
      { err: "commands are accepted from the application's own page only" },
      { err: "commands are accepted from the application's own page only" },
      { err: "Command plugin:updater|check not allowed by ACL" },
      { err: "Command plugin:opener|open_url not allowed by ACL" },
      { err: "Command plugin:event|listen not allowed by ACL" },
    ];
    const frames = [
      ["sandboxed page", { sandbox: "allow-scripts", src: "index.html" }],
      ["sandboxed empty frame", { sandbox: "allow-scripts allow-forms", src: "about:blank" }],
    ];
    try {
      for (const [name, attributes] of frames) {
        await driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           const frame = document.createElement("iframe");
           Object.assign(frame, arguments[0]);
           frame.id = "probe-frame";
           frame.addEventListener("load", () => done(), { once: true });
           document.body.appendChild(frame);`,
          attributes,
        );
        await driver.switchTo().frame(await driver.findElement(By.id("probe-frame")));
        const outcome = await driver.executeScript(post, messages);
        await driver.switchTo().defaultContent();
        await driver.executeScript(`document.getElementById("probe-frame").remove();`);
        assert.equal(outcome.origin, "null", `${name}: an opaque origin`);
        assert.deepEqual(outcome.envelopes, refused, name);
      }
    } finally {
      await driver.switchTo().defaultContent();
    }
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: false }, "no frame's command ran");
  });

  it("shows only the app's page at the top level", async () => {
    const driver = app.driver;
    const targets = [
      "pavix://localhost/icon.svg",
      "pavix://localhost/icon.svg?x#y",
      "pavix://localhost/no-such-file.js",
      "pavix://localhost/nothing-here.html",
      "pavix://localhost/index.html?again",
      "about:blank",
      "data:text/html,<p>elsewhere</p>",
    ];
    for (const target of targets) {
      await driver.executeScript(`window.location.href = arguments[0];`, target);
      await sleep(700);
      assert.equal(await driver.getCurrentUrl(), "pavix://localhost/index.html", `${target} is not shown`);
    }
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: false }, "the page still reaches the commands");
    await driver.executeScript(`window.location.href = "pavix://localhost/index.html";`);
    await driver.wait(located(By.css("#root > *")), 15000);
    assert.equal(await driver.getCurrentUrl(), "pavix://localhost/index.html");
    assert.deepEqual(await bridgeCall(driver, "get_app_version"), { ok: "0.1.6" }, "a reloaded page has its bridge");
  });

  it("reads a message whole: a NUL outside a string is refused like any stray character", async () => {
    const driver = app.driver;
    // Through the page's own bridge in the top-level frame, so only the reader stands between
    // these messages and the commands.
    const sent = await driver.executeScript(
      `const handler = window.webkit.messageHandlers.pavix;
       return Promise.all(arguments[0].map((text) => handler.postMessage(text).then((r) => JSON.parse(r), (e) => ({ thrown: String(e) }))));`,
      [
        `${JSON.stringify({ cmd: "set_master_password", args: { password: "after-a-nul" } })}\0anything at all`,
        `${JSON.stringify({ cmd: "set_master_password", args: { password: "after-a-nul" } })}\0`,
        `{"cmd":"get_settings",\0"args":{}}`,
        `${JSON.stringify({ cmd: "save_groups", args: { groups: [] } })}\0{"cmd":"get_settings"}`,
      ],
    );
    assert.deepEqual(sent, Array(4).fill({ err: "malformed bridge message" }));
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: false }, "the command before the NUL did not run");
  });

  it("keeps its own page when a script sends the top-level frame to a blob: page", async () => {
    const driver = app.driver;
    const ways = {
      location: `window.location.href = arguments[0];`,
      link: `const link = document.createElement("a"); link.href = arguments[0]; document.body.appendChild(link); link.click(); link.remove();`,
    };
    for (const [way, script] of Object.entries(ways)) {
      const address = await driver.executeScript(
        `return URL.createObjectURL(new Blob(["<!doctype html><title>blob page</title><p>not the app</p>"], { type: "text/html" }));`,
      );
      assert.match(address, /^blob:pavix:\/\/localhost\//);
      await driver.executeScript(script, address);
      await sleep(700);
      assert.equal(await driver.getCurrentUrl(), "pavix://localhost/index.html", `${way}: the view left the app's page`);
      assert.notEqual(await driver.getTitle(), "blob page", way);
    }
    assert.deepEqual(await bridgeCall(driver, "get_app_version"), { ok: "0.1.6" }, "the page still reaches the commands");
  });

  it("hands external link clicks to the opener and keeps the view on its own page", async () => {
    const driver = app.driver;
    const outcome = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const sent = [];
      const handler = window.webkit.messageHandlers.pavix;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (text) => { sent.push(JSON.parse(text)); return post(text); };
      const click = (attributes, init, cancelFirst) => {
        const link = document.createElement("a");
        Object.assign(link, attributes);
        link.textContent = "x";
        document.body.appendChild(link);
        if (cancelFirst) { link.addEventListener("click", (e) => e.preventDefault()); }
        const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
        link.dispatchEvent(event);
        link.remove();
        return event.defaultPrevented;
      };
      const results = {
        blank: click({ href: "https://example.invalid/a", target: "_blank" }, {}),
        ctrl: click({ href: "mailto:someone@example.invalid" }, { ctrlKey: true }),
        alreadyCancelled: click({ href: "https://example.invalid/b", target: "_blank" }, {}, true),
        middle: click({ href: "https://example.invalid/c", target: "_blank" }, { button: 1 }),
        meta: click({ href: "https://example.invalid/d", target: "_blank" }, { metaKey: true }),
        file: click({ href: "file:///etc/passwd", target: "_blank" }, {}),
        sameWindow: click({ href: "https://example.invalid/e" }, {}),
      };
      // The page's own start-up calls may still be on their way after the reload before this.
      const opened = () => sent.filter((m) => m.cmd.startsWith("plugin:opener|"));
      setTimeout(() => done({ results, sent: opened().map((m) => [m.cmd, m.args.url]) }), 500);`);
    assert.deepEqual(outcome.sent, [
      ["plugin:opener|open_url", "https://example.invalid/a"],
      ["plugin:opener|open_url", "mailto:someone@example.invalid"],
    ]);
    assert.equal(outcome.results.blank, true);
    assert.equal(outcome.results.ctrl, true);
    assert.equal(outcome.results.middle, false);
    assert.equal(outcome.results.file, false);
    await sleep(500);
    assert.equal(await driver.getCurrentUrl(), "pavix://localhost/index.html", "no navigation away from the page files");
  });

  it("opens the window at 1280x720, never smaller, titled with the version", async () => {
    const [pid] = await waitFor(() => appPids(app.environment).length === 1 && appPids(app.environment));
    const id = await waitFor(() => visibleWindow(TITLE, pid));
    assert.ok(id, `a visible window titled ${TITLE}`);
    const geometry = windowGeometry(id);
    assert.deepEqual([geometry.width, geometry.height], [1280, 720]);
    const hints = xdotool("getwindowname", id);
    assert.equal(hints.out, TITLE);
    await app.driver.manage().window().setRect({ width: 800, height: 600 });
    await sleep(300);
    const after = windowGeometry(id);
    assert.ok(after.width >= 1280 && after.height >= 720, `kept at least 1280x720, got ${after.width}x${after.height}`);
    await screenshot("window");
  });

  it("saves blob downloads under their name, a second one beside it", async () => {
    const name = "pavix_backup_2026-12-16.pavix";
    const start = (text) =>
      app.driver.executeScript(
        `const blob = new Blob([arguments[0]], { type: "application/json" });
         const link = document.createElement("a");
         link.href = URL.createObjectURL(blob);
         link.download = arguments[1];
         document.body.appendChild(link);
         link.click();
         link.remove();`,
        text,
        name,
      );
    const folder = app.environment.downloads;
    await start('{"first":1}');
    const first = join(folder, name);
    assert.ok(await waitFor(() => existsSync(first) && readFileSync(first, "utf8") === '{"first":1}'), "first download");
    await start('{"second":2}');
    const second = join(folder, "pavix_backup_2026-12-16 (1).pavix");
    assert.ok(await waitFor(() => existsSync(second) && readFileSync(second, "utf8") === '{"second":2}'), "second download");
    assert.equal(readFileSync(first, "utf8"), '{"first":1}', "the first file is not overwritten");
    assert.deepEqual(readdirSync(folder).sort(), [name, "pavix_backup_2026-12-16 (1).pavix"].sort());
  });

  it("tells the page how a download it named ended, and no page script of any other download", async (t) => {
    const driver = app.driver;
    const folder = app.environment.downloads;
    // Every look-up of a channel, by whatever script makes it; the one named download's channel
    // records what it is told.
    await driver.executeScript(`
      window.__looked = [];
      window.__told = [];
      const channels = { 77: { deliver: (message) => window.__told.push(message) } };
      window.__pavixChannels = new Proxy(channels, {
        get: (target, key) => (window.__looked.push(String(key)), target[key]),
      });`);
    const download = (name) =>
      driver.executeScript(
        `const link = document.createElement("a");
         link.href = URL.createObjectURL(new Blob([arguments[0]], { type: "application/json" }));
         link.download = arguments[0];
         document.body.appendChild(link);
         link.click();
         link.remove();`,
        name,
      );
    await download("unnamed.pavix");
    assert.ok(await waitFor(() => existsSync(join(folder, "unnamed.pavix"))), "a download the page did not name is saved");

    // Frames of the page start downloads of their own, from their own documents.
    const frames = [
      ["a frame of the page", {}, "from-frame.pavix"],
      ["a sandboxed frame", { sandbox: "allow-scripts allow-downloads" }, "from-sandboxed-frame.pavix"],
    ];
    const saved = [];
    for (const [name, attributes, file] of frames) {
      await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const frame = document.createElement("iframe");
         Object.assign(frame, arguments[0], { src: "index.html", id: "download-frame" });
         frame.addEventListener("load", () => done(), { once: true });
         document.body.appendChild(frame);`,
        attributes,
      );
      try {
        await driver.switchTo().frame(await driver.findElement(By.id("download-frame")));
        await download(file);
      } finally {
        await driver.switchTo().defaultContent();
      }
      if (await waitFor(() => existsSync(join(folder, file)), 2000)) {
        saved.push(name);
      }
      await driver.executeScript(`document.getElementById("download-frame").remove();`);
    }
    // This engine saves none of them today; whatever it does, no page script may hear of them.
    t.diagnostic(`frame downloads the engine saved: ${saved.join(", ") || "none"}`);

    const named = await driver.executeScript(
      `const address = URL.createObjectURL(new Blob(["named"], { type: "application/json" }));
       return window.webkit.messageHandlers.pavix
         .postMessage(JSON.stringify({ cmd: "plugin:event|listen", args: { event: "download-ended", url: address, handler: "__CHANNEL__:77" } }))
         .then((reply) => {
           const link = document.createElement("a");
           link.href = address;
           link.download = "named.pavix";
           document.body.appendChild(link);
           link.click();
           link.remove();
           return JSON.parse(reply);
         });`,
    );
    assert.deepEqual(named, { ok: { folder } });
    // The outcomes go out in the order the downloads end; the named one's comes last.
    assert.ok(await waitFor(() => driver.executeScript("return window.__told.length > 0")), "the named download is told");
    assert.deepEqual(await driver.executeScript("return window.__told"), [
      { event: "Finished", data: { path: join(folder, "named.pavix") } },
    ]);
    assert.deepEqual([...new Set(await driver.executeScript("return window.__looked"))], ["77"], "no script was run for another download");
    assert.equal(readFileSync(join(folder, "named.pavix"), "utf8"), "named");
    await driver.executeScript("delete window.__pavixChannels;");
  });
});

describe("first run through the page", () => {
  let app;
  before(async () => {
    // The usual mask, under which the folders and files would be readable by others unless the
    // program makes them private itself.
    process.umask(0o022);
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  it("sets a password, shows the main view, locks and unlocks", async (t) => {
    const driver = app.driver;
    await driver.wait(located(By.css("#root > *")), 15000);
    if ((await driver.findElements(By.css('[data-placeholder="SetupScreen"]'))).length > 0) {
      await screenshot("first-run-placeholder");
      t.skip("the set-up screen of the page is not built yet");
      return;
    }
    const byTestId = (id) => driver.wait(located(By.css(`[data-testid="${id}"]`)), 15000);
    const lockButton = By.css('button[aria-label="ロック"]');
    // A click can land on a dialog that is still closing; try again until it reaches the target.
    const clickWhenReachable = async (locator) => {
      for (let attempt = 0; ; attempt++) {
        try {
          const element = await driver.wait(located(locator), 30000);
          await driver.wait(until.elementIsVisible(element), 10000);
          await element.click();
          return;
        } catch (error) {
          const retry = ["ElementClickInterceptedError", "StaleElementReferenceError"].includes(error.name);
          if (!retry || attempt >= 50) {
            throw error;
          }
          await sleep(200);
        }
      }
    };
    const form = await byTestId("setup-password-form");
    await screenshot("first-run-setup");
    await (await byTestId("setup-password-input")).sendKeys("correct horse");
    await (await byTestId("setup-confirm-password-input")).sendKeys("correct horse");
    await (await byTestId("setup-submit-button")).click();
    // Key derivation runs on the main thread; the set-up dialog closes when it is done.
    await driver.wait(until.stalenessOf(form), 60000);
    await driver.wait(located(lockButton), 15000);
    await screenshot("first-run-main-view");
    // The success toast stands over the header's buttons until it times out.
    await driver.wait(async () => (await driver.findElements(By.css("[data-sonner-toast]"))).length === 0, 20000);
    await clickWhenReachable(lockButton);
    await byTestId("auth-screen");
    await screenshot("first-run-locked");
    const unlockPage = await bridgeCall(driver, "get_groups");
    assert.ok(unlockPage.err, "locked: the vault refuses to be read");
    const screen = await byTestId("auth-screen");
    await (await byTestId("auth-password-input")).sendKeys("correct horse");
    await (await byTestId("auth-unlock-button")).click();
    await driver.wait(until.stalenessOf(screen), 60000);
    await driver.wait(located(lockButton), 15000);
    const groups = await bridgeCall(driver, "get_groups");
    assert.ok(Array.isArray(groups.ok) && groups.ok.length > 0, "unlocked: the vault reads its groups");
    await screenshot("first-run-unlocked");
  });

  it("keeps the vault and the web view's storage private to the user", () => {
    const { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: cacheHome } = app.environment.env;
    const identifier = readdirSync(dataHome).find((name) => existsSync(join(dataHome, name, "auth.json")));
    assert.ok(identifier, "the set-up wrote its verifier");
    for (const folder of [join(dataHome, identifier), join(cacheHome, identifier)]) {
      assert.equal(statSync(folder).mode & 0o777, 0o700, folder);
    }
    for (const file of ["auth.json", "data.enc"]) {
      assert.equal(statSync(join(dataHome, identifier, file)).mode & 0o777, 0o600, file);
    }
  });
});

describe("relaunch", () => {
  it("relaunch_app starts a new instance that takes over the socket; the old one exits", async () => {
    const app = await startApp();
    const [oldPid] = await waitFor(() => appPids(app.environment).length === 1 && appPids(app.environment));
    assert.ok(await waitFor(() => visibleWindow(TITLE, oldPid), 15000));
    assert.ok(await waitFor(() => existsSync(app.environment.socket)), "the old instance listens");
    // The command never answers: the process is replaced.
    app.driver
      .executeScript(
        `window.webkit.messageHandlers.pavix.postMessage(JSON.stringify({ cmd: "relaunch_app", args: {} }));`,
      )
      .catch(() => {});
    let newPid = null;
    try {
      assert.ok(
        await waitFor(() => {
          try {
            process.kill(oldPid, 0);
            return false;
          } catch {
            return true;
          }
        }, 15000),
        "the old process ends",
      );
      [newPid] = await waitFor(() => {
        const pids = appPids(app.environment).filter((pid) => pid !== oldPid);
        return pids.length === 1 && pids;
      }, 15000);
      assert.ok(newPid, "a new instance runs");
      assert.ok(await waitFor(() => visibleWindow(TITLE, newPid), 15000), "the new instance shows its window");
      assert.ok(await waitFor(() => existsSync(app.environment.socket)), "the new instance listens");
      const probe = launchPlain(app.environment);
      const exit = await Promise.race([probe.exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(exit, { code: 0, signal: null }, "a later launch hands over to the new instance");
    } finally {
      await app.stop();
    }
  });
});

describe("the application as a user launches it", () => {
  it("hides on close, comes back from the tray and from a second launch, quits with 0", async () => {
    const environment = privateEnvironment();
    const first = launchPlain(environment);
    try {
      const pid = first.child.pid;
      const id = await waitFor(() => visibleWindow(TITLE, pid), 15000);
      assert.ok(id, "the window shows");
      assert.ok(await waitFor(() => existsSync(environment.socket)), "the instance listens");
      assert.ok(await waitFor(() => trayIcon(pid)), "the tray icon is there");

      requestClose(id);
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid) === null), "closing hides the window");
      assert.equal(first.exit, null, "closing does not end the process");

      clickTray(1, pid);
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid)), "a left click on the tray shows it again");
      clickTray(1, pid);
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid) === null), "and the next one hides it");

      const second = launchPlain(environment, ["--from-second"]);
      const exit = await Promise.race([second.exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(exit, { code: 0, signal: null }, "the second process hands over and exits 0");
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid)), "the hand-over brings the window forward");
      await screenshot("after-second-launch");

      clickTray(3, pid);
      await sleep(300);
      await screenshot("tray-menu");
      xdotool("key", "Down", "Down", "Return");
      const quit = await Promise.race([first.exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(quit, { code: 0, signal: null }, "quit from the tray exits 0");
      assert.equal(existsSync(environment.socket), false, "quit removes the socket file");
    } finally {
      await endAll(environment);
    }
  });

  it("a failing build ends abnormally with the build-failure message and shows nothing", async () => {
    const environment = privateEnvironment();
    delete environment.env.DISPLAY;
    delete environment.env.WAYLAND_DISPLAY;
    const app = launchPlain(environment);
    const exit = await Promise.race([app.exited, sleep(10000).then(() => "timeout")]);
    assert.deepEqual(exit, { code: null, signal: "SIGABRT" });
    assert.match(app.stderr, /アプリケーションビルド中にエラーが発生しました: \S/);
    assert.equal(existsSync(environment.socket), false, "it never became the listening instance");
  });

  it("ends as orderly on SIGTERM as on quit", async () => {
    const environment = privateEnvironment();
    const app = launchPlain(environment);
    try {
      assert.ok(await waitFor(() => existsSync(environment.socket), 15000));
      app.child.kill("SIGTERM");
      const exit = await Promise.race([app.exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(exit, { code: 0, signal: null });
      assert.equal(existsSync(environment.socket), false, "the socket file is removed");
    } finally {
      await endAll(environment);
    }
  });

  it("starts over a socket file left by a killed process", async () => {
    const environment = privateEnvironment();
    const killed = launchPlain(environment);
    assert.ok(await waitFor(() => existsSync(environment.socket), 15000));
    killed.child.kill("SIGKILL");
    await killed.exited;
    assert.ok(existsSync(environment.socket), "the killed process leaves its socket behind");

    const next = launchPlain(environment);
    try {
      assert.ok(await waitFor(() => visibleWindow(TITLE, next.child.pid), 15000), "the next start shows its window");
      await sleep(500);
      assert.equal(next.exit, null, "and keeps running");
      const probe = launchPlain(environment);
      const exit = await Promise.race([probe.exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(exit, { code: 0, signal: null }, "it listens: a later launch hands over");
    } finally {
      await endAll(environment);
    }
  });
});
