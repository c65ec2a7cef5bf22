// Benchmark of the table in the real window (not a test): a 5,000 x 6 group stored through the
// real commands, the unlock-to-painted-table time, and for a series of search keystrokes the time
// from the input event to the next painted frame; the unlock is set against the time of the two
// commands it waits for and against the painting alone of the same table with no script. Exits
// non-zero when a keystroke takes 100 ms or more.
//   usage (from ui/): PAVIX_BINARY=... ../scripts/with-display.sh node e2e/bench/table-window-bench.mjs [ROWS]
import { By, until } from "selenium-webdriver";
import { bridgeCall, startApp } from "../harness.mjs";

const rows = Number(process.argv[2] ?? 5000);
const keystrokeLimitMs = 100;
const password = "bench-master";
const columns = ["site", "user", "password", "url", "note", "tag"].map((name, i) => ({
  id: `col-${i}`,
  name,
  isPassword: name === "password",
}));
const group = {
  id: "grp-bench",
  name: "bench",
  columns,
  rows: Array.from({ length: rows }, (_, r) => ({
    id: `row-${r}`,
    cells: Object.fromEntries(
      [`site ${r}`, `user${r}@example.com`, `pw-${r}`, `https://site${r}.example`, `note ${r % 97}`, `tag${r % 7}`].map(
        (text, i) => [columns[i].id, text],
      ),
    ),
  })),
};
const keystrokes = ["s", "si", "sit", "site", "site ", "site 4", "site 49", "site 4", "site ", "site", "", "USER1", "pw-42", "zzz", ""];

const app = await startApp();
const driver = app.driver;
let failed = false;
try {
  await driver.wait(until.elementLocated(By.css("#root > *")), 15000);
  const set = await bridgeCall(driver, "set_master_password", { password });
  if (!("ok" in set)) {
    throw new Error(`set_master_password: ${JSON.stringify(set)}`);
  }
  const saved = await bridgeCall(driver, "save_groups", { groups: [group] });
  if (!("ok" in saved)) {
    throw new Error(`save_groups: ${JSON.stringify(saved)}`);
  }
  // Unlock to painted table, against the two commands it waits for (verify_master_password and
  // get_groups through the bridge, the reply parsed as the page parses it), medians of a few
  // rounds, each from a freshly loaded lock screen.
  const rounds = Number(process.env.PAVIX_BENCH_ROUNDS ?? 3);
  const unlockTimes = [];
  const commandTimes = [];
  const paintTimes = [];
  for (let round = 0; round < rounds; round++) {
    await bridgeCall(driver, "lock_app");
    await driver.navigate().refresh();
    const input = await driver.wait(until.elementLocated(By.css('[data-testid="auth-password-input"]')), 20000);
    await input.sendKeys(password);
    unlockTimes.push(
      await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const start = performance.now();
        document.querySelector('[data-testid="auth-unlock-button"]').click();
        const poll = () => document.querySelector('tbody [data-testid="table-cell-value"]')
          ? requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)))
          : setTimeout(poll, 1);
        poll();`),
    );
    const count = await driver.executeScript(`return document.querySelector("section h2 + span")?.textContent`);
    if (count !== `(${rows} records)`) {
      throw new Error(`the table shows ${count}, not the stored group`);
    }
    // What the window needs with no script at all: the drawn table's own elements put back
    // into the page, to painted, measured the same way (the frame it waits for, then the next).
    paintTimes.push(
      await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const table = document.querySelector("section table");
        const copy = table.cloneNode(true);
        const parent = table.parentNode;
        table.remove();
        void document.body.offsetHeight;
        const start = performance.now();
        parent.appendChild(copy);
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const took = performance.now() - start;
          copy.replaceWith(table);
          done(took);
        }));`),
    );
    commandTimes.push(
      await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const post = (cmd, args) => window.webkit.messageHandlers.pavix.postMessage(JSON.stringify({ cmd, args }));
         const start = performance.now();
         post("verify_master_password", { password: arguments[0] })
           .then(() => post("get_groups", {}))
           .then((reply) => { JSON.parse(reply); done(performance.now() - start); });`,
        password,
      ),
    );
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const unlockMs = median(unlockTimes);
  const commandsMs = median(commandTimes);
  console.log(
    `${rows} rows x 6 columns: unlock to painted table ${unlockMs.toFixed(1)} ms, the two commands ${commandsMs.toFixed(1)} ms, ratio ${(unlockMs / commandsMs).toFixed(2)} (goal <= 1.3; medians of ${rounds})`,
  );
  const paintMs = median(paintTimes);
  console.log(
    `  the same table inserted with no script, to painted: ${paintMs.toFixed(1)} ms; the two commands plus that: ratio ${((commandsMs + paintMs) / commandsMs).toFixed(2)}`,
  );
  console.log(
    `  each round (ms): unlock ${unlockTimes.map(Math.round).join(" ")}; commands ${commandTimes.map(Math.round).join(" ")}; painting alone ${paintTimes.map(Math.round).join(" ")}`,
  );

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
  await app.stop();
}
process.exit(failed ? 1 : 0);
