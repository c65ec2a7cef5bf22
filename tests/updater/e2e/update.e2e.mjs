// The update dialog in the real window against a loopback HTTPS update server: the offer over
// the set-up and lock screens, Later for the page life, a tampered download refused, and a
// signed update installed over the program, which is then relaunched as the new version.
// Run through run.sh, which builds the application with this server's address and test key.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { bridgeCall, located, screenshot, startApp, waitFor } from "../../../ui/e2e/harness.mjs";

const require = createRequire(new URL("../../../ui/package.json", import.meta.url));
const { By, until } = require("selenium-webdriver");

const keys = process.env.PAVIX_E2E_KEYS;
const port = Number(process.env.PAVIX_E2E_PORT);
const built = process.env.PAVIX_E2E_BUILT;
const installed = process.env.PAVIX_BINARY;
const platform = process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";

// The "new version": a program that notes how it was started beside itself.
const newProgram = '#!/bin/sh\necho "0.1.7 $*" >> "$(dirname "$0")/relaunched"\n';

function sign(bytes) {
  const dir = mkdtempSync(join(tmpdir(), "pavix-sign-"));
  const file = join(dir, "update");
  writeFileSync(file, bytes);
  const result = spawnSync("minisign", ["-S", "-s", join(keys, "key.sec"), "-m", file, "-t", `timestamp:1765843200 version:0.1.7 platform:${platform} file:pavix`]);
  assert.equal(result.status, 0, String(result.stderr));
  return readFileSync(`${file}.minisig`).toString("base64");
}

const served = { manifest: null, download: null, requests: [] };
function publish(signedBytes, servedBytes = signedBytes) {
  served.manifest = JSON.stringify({
    version: "0.1.7",
    notes: "Signed test release",
    pub_date: "2026-12-16T00:00:00Z",
    platforms: { [platform]: { url: `https://127.0.0.1:${port}/download/pavix`, signature: sign(signedBytes) } },
  });
  served.download = Buffer.from(servedBytes);
}

const server = createServer(
  { key: readFileSync(join(keys, "server.key")), cert: readFileSync(join(keys, "server.pem")) },
  (request, response) => {
    served.requests.push(request.url);
    const body = request.url === "/pavix/latest.json" ? served.manifest : request.url === "/download/pavix" ? served.download : null;
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Length": Buffer.byteLength(body) }).end(body);
  },
);

const dialogTitle = "アップデートが利用可能です";
const dialog = By.xpath(`//*[@role='dialog'][.//*[contains(., '${dialogTitle}')]]`);
const button = (text) => By.xpath(`//*[@role='dialog']//button[normalize-space(.)='${text}']`);

function freshProgram() {
  copyFileSync(built, installed);
  chmodSync(installed, 0o755);
}

async function waitForDialog(driver) {
  const element = await driver.wait(located(dialog), 20000);
  await driver.wait(until.elementIsVisible(element), 5000);
  return element;
}

describe("the update dialog in the real window", () => {
  let app;
  before(async () => {
    await new Promise((done) => server.listen(port, "127.0.0.1", done));
  });
  after(() => {
    server.close();
  });
  afterEach(async () => {
    await app?.stop();
    app = null;
  });

  it("offers the update over the set-up and lock screens; Later holds for the page life", async () => {
    freshProgram();
    publish(newProgram);
    served.requests.length = 0;
    app = await startApp();
    const { driver } = app;
    const shown = await waitForDialog(driver);
    assert.match(await shown.getText(), /新しいバージョン 0\.1\.7 がリリースされました。/);
    assert.match(await shown.getText(), /現在のバージョン: 0\.1\.6/);
    assert.match(await shown.getText(), /Signed test release/);
    await screenshot("update-offer-over-setup");

    assert.deepEqual(await bridgeCall(driver, "set_master_password", { password: "e2e-password" }), { ok: null });
    await driver.navigate().refresh();
    await waitForDialog(driver);
    // A set password means App shows the lock screen, under the dialog.
    assert.deepEqual(await bridgeCall(driver, "is_master_password_set"), { ok: true });
    await screenshot("update-offer-over-lock");
    await driver.findElement(button("後で")).click();
    await driver.wait(async () => (await driver.findElements(dialog)).length === 0, 5000);
    await sleep(1500);
    assert.equal((await driver.findElements(dialog)).length, 0, "Later holds for the page life");
    assert.deepEqual(
      served.requests.filter((url) => url === "/pavix/latest.json").length,
      2,
      "one check per page life",
    );
    assert.ok(!served.requests.includes("/download/pavix"));
  });

  it("refuses a tampered download with the dialog's error and leaves the program as it was", async () => {
    freshProgram();
    publish(newProgram, newProgram.replace("0.1.7", "6.6.6"));
    app = await startApp();
    const { driver } = app;
    await waitForDialog(driver);
    await driver.findElement(button("今すぐ更新")).click();
    const alert = await driver.wait(located(By.css("[role='dialog'] [role='alert']")), 20000);
    assert.match(await alert.getText(), /^アップデートに失敗しました: the download does not match its signature/);
    await screenshot("update-refused");
    assert.ok(readFileSync(installed).equals(readFileSync(built)), "the program is untouched");
    assert.ok(await driver.findElement(button("再試行")));
  });

  it("installs a signed update over the program and relaunches it as the new version", async () => {
    freshProgram();
    publish(newProgram);
    const marker = join(dirname(installed), "relaunched");
    app = await startApp();
    const { driver } = app;
    await waitForDialog(driver);
    await driver.findElement(button("今すぐ更新")).click();
    const relaunched = await waitFor(() => existsSync(marker), 30000);
    assert.ok(relaunched, "the new program was started");
    assert.match(readFileSync(marker, "utf8"), /^0\.1\.7 (.* )?--automation( .*)?\n$/, "with the same arguments");
    assert.equal(readFileSync(installed, "utf8"), newProgram);
  });
});
