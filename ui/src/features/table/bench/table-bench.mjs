// Benchmark of the table editor in WebKitGTK (MiniBrowser driven by WebKitWebDriver):
// the unlock-to-painted-table time of a 5,000 x 6 group and, for a series of search
// keystrokes, the time from the input event to the next painted frame. Prints a table
// and exits non-zero when a keystroke takes 100 ms or more.
//   usage: scripts/with-display.sh node ui/src/features/table/bench/table-bench.mjs DIST [ROWS]
// DIST is a page built with `npx vite build --outDir DIST`; the script serves it on the
// loopback with the fake bridge of this folder injected before the page's own script.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const require = createRequire(join(here, "../../../../package.json"));
const { Builder, By, until } = require("selenium-webdriver");

const dist = process.argv[2];
const rows = Number(process.argv[3] ?? 5000);
const keystrokeLimitMs = 100;
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
if (!dist) {
  console.error("usage: table-bench.mjs DIST [ROWS]");
  process.exit(2);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };
const fakeBridge = readFileSync(join(here, "fake-bridge.js"));
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://localhost").pathname;
  if (path === "/fake-bridge.js") {
    response.writeHead(200, { "content-type": types[".js"] }).end(fakeBridge);
    return;
  }
  const file = normalize(join(dist, path === "/" ? "index.html" : path));
  if (!file.startsWith(normalize(dist))) {
    response.writeHead(403).end();
    return;
  }
  try {
    let body = readFileSync(file);
    if (file.endsWith("index.html")) {
      body = body.toString().replace("<head>", '<head><script src="/fake-bridge.js"></script>');
    }
    response.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});

function listen(target) {
  return new Promise((resolve) => target.listen(0, "127.0.0.1", () => resolve(target.address().port)));
}

async function freePort() {
  const probe = createServer();
  const port = await listen(probe);
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

const pagePort = await listen(server);
const driverPort = await freePort();
const webDriver = spawn("WebKitWebDriver", [`--port=${driverPort}`, "--host=127.0.0.1"], { stdio: "ignore" });
await new Promise((resolve) => setTimeout(resolve, 800));

const keystrokes = ["s", "si", "sit", "site", "site ", "site 4", "site 49", "site 4", "site ", "site", "", "USER1", "pw-42", "zzz", ""];
let driver;
let failed = false;
try {
  driver = await new Builder()
    .usingServer(`http://127.0.0.1:${driverPort}`)
    .withCapabilities({ browserName: "MiniBrowser", "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } })
    .build();
  await driver.manage().window().setRect({ width: 1280, height: 720 });
  await driver.get(`http://127.0.0.1:${pagePort}/index.html?rows=${rows}`);
  const password = await driver.wait(until.elementLocated(By.css('[data-testid="auth-password-input"]')), 20000);
  await password.sendKeys("bench");

  const unlockMs = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const start = performance.now();
    document.querySelector('[data-testid="auth-unlock-button"]').click();
    const poll = () => document.querySelector('tbody [data-testid="table-cell-value"]')
      ? requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)))
      : setTimeout(poll, 1);
    poll();`);
  console.log(`${rows} rows x 6 columns: unlock to painted table ${unlockMs.toFixed(1)} ms (get_groups included)`);

  const times = [];
  for (const query of keystrokes) {
    const [paintMs, scriptMs, drawn] = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const input = document.querySelector('input[type="search"]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const start = performance.now();
      setValue.call(input, arguments[0]);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const script = performance.now() - start;
      requestAnimationFrame(() => requestAnimationFrame(() =>
        done([performance.now() - start, script, document.querySelectorAll("tbody tr:not([aria-hidden])").length])));`, query);
    times.push(paintMs);
    console.log(`  ${JSON.stringify(query).padEnd(10)} ${paintMs.toFixed(1).padStart(7)} ms to paint ${scriptMs.toFixed(1).padStart(7)} ms script ${String(drawn).padStart(5)} rows drawn`);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const worst = sorted.at(-1);
  console.log(`keystroke median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, worst ${worst.toFixed(1)} ms (limit ${keystrokeLimitMs} ms)`);
  failed = worst >= keystrokeLimitMs;
} finally {
  await driver?.quit();
  webDriver.kill();
  server.close();
}
process.exit(failed ? 1 : 0);
