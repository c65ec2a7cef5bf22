// Something other than a regular file in a vault file's place, in the real window: the program
// starts (a FIFO used to block its main thread for good), and the page shows the Io error that
// reading the file gives, as it does for any unreadable file.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readlinkSync, symlinkSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { located, privateEnvironment, screenshot, startApp } from "./harness.mjs";

const identifier = "dev.pavix.vault";
const noDevice = "I/Oエラー: No such device or address (os error 6)";
const linkLoop = "I/Oエラー: Too many levels of symbolic links (os error 40)";
const noEntry = "I/Oエラー: No such file or directory (os error 2)";

const kinds = [
  { name: "folder", make: (path) => mkdirSync(path), text: "I/Oエラー: Is a directory (os error 21)" },
  { name: "FIFO", make: (path) => assert.equal(spawnSync("mkfifo", [path]).status, 0), text: noDevice },
  { name: "link to /dev/zero", make: (path) => symlinkSync("/dev/zero", path), text: noDevice },
  {
    name: "socket",
    // Listening until the test ends (closing the server removes its file); the cleanup closes it.
    make: (path) =>
      new Promise((resolve, reject) => {
        const server = createServer();
        server.on("error", reject);
        server.listen(path, () => resolve(() => new Promise((done) => server.close(done))));
      }),
    text: noDevice,
  },
];

async function toastTexts(driver) {
  const toasts = await driver.findElements(By.css("[data-sonner-toast]"));
  return Promise.all(toasts.map((toast) => toast.getText()));
}

async function waitForToast(driver, text) {
  await driver.wait(async () => (await toastTexts(driver)).some((seen) => seen.includes(text)), 15000,
    `a toast with "${text}"`);
}

describe("odd files in a vault file's place", () => {
  for (const kind of kinds) {
    it(`settings.json as a ${kind.name}: the set-up screen and the read error`, async () => {
      const environment = privateEnvironment();
      const dir = join(environment.env.XDG_DATA_HOME, identifier);
      mkdirSync(dir, { recursive: true });
      const cleanup = await kind.make(join(dir, "settings.json"));
      const app = await startApp(environment);
      try {
        await app.driver.wait(located(By.css('[data-testid="setup-password-form"]')), 15000);
        await waitForToast(app.driver, kind.text);
      } finally {
        await screenshot(`odd-settings-${kind.name.replace(/[^a-z]+/gi, "-")}`);
        await app.stop();
        await cleanup?.();
      }
    });
  }

  it("auth.json as a FIFO: the lock screen, and an unlock answers the read error", async () => {
    const environment = privateEnvironment();
    const dir = join(environment.env.XDG_DATA_HOME, identifier);
    mkdirSync(dir, { recursive: true });
    assert.equal(spawnSync("mkfifo", [join(dir, "auth.json")]).status, 0);
    const app = await startApp(environment);
    try {
      const driver = app.driver;
      const input = await driver.wait(located(By.css('[data-testid="auth-password-input"]')), 15000);
      await input.sendKeys("any password");
      await (await driver.wait(located(By.css('[data-testid="auth-unlock-button"]')), 5000)).click();
      await waitForToast(driver, noDevice);
    } finally {
      await app.stop();
    }
  });

  // A status that cannot be read is no proof that the file is gone: the owner is never offered
  // set-up over a vault that may exist, and an unlock writes no seed vault over one.
  it("auth.json whose status cannot be read: the loading view and the error, never set-up", async () => {
    const environment = privateEnvironment();
    const dir = join(environment.env.XDG_DATA_HOME, identifier);
    mkdirSync(dir, { recursive: true });
    symlinkSync("auth.json", join(dir, "auth.json"));
    const app = await startApp(environment);
    try {
      await app.driver.wait(located(By.css('[data-testid="app-loading"]')), 15000);
      await waitForToast(app.driver, linkLoop);
      const setup = await app.driver.findElements(By.css('[data-testid="setup-password-form"]'));
      assert.equal(setup.length, 0);
    } finally {
      await screenshot("odd-auth-status");
      await app.stop();
    }
  });

  // A link whose target is missing (a drive not mounted yet) stands for a file that is
  // somewhere: the window stops at its loading view rather than offer set-up, and the link stays.
  const vaultFileNames = ["auth.json", "data.enc", "settings.json", "auth.next.json"];
  for (const file of vaultFileNames.filter((name) => name !== "settings.json")) {
    it(`${file} as a link leading nowhere: the loading view and the error, never set-up`, async () => {
      const environment = privateEnvironment();
      const dir = join(environment.env.XDG_DATA_HOME, identifier);
      mkdirSync(dir, { recursive: true });
      const target = join(environment.env.XDG_DATA_HOME, "unmounted", file);
      symlinkSync(target, join(dir, file));
      const app = await startApp(environment);
      try {
        await app.driver.wait(located(By.css('[data-testid="app-loading"]')), 15000);
        await waitForToast(app.driver, noEntry);
        const setup = await app.driver.findElements(By.css('[data-testid="setup-password-form"]'));
        assert.equal(setup.length, 0);
        assert.equal(readlinkSync(join(dir, file)), target);
        // The web engine keeps its own storage in the same folder; of the vault's files only the link is there.
        const vaultFiles = readdirSync(dir).filter((name) => name.endsWith(".tmp") || vaultFileNames.includes(name));
        assert.deepEqual(vaultFiles, [file]);
      } finally {
        await screenshot(`odd-dangling-${file.replace(/[^a-z]+/gi, "-")}`);
        await app.stop();
      }
    });
  }

  // Settings lost to such a link cost only the defaults: the start goes on, and nothing is
  // written through the link or over it.
  it("settings.json as a link leading nowhere: the set-up screen, and the link stays", async () => {
    const environment = privateEnvironment();
    const dir = join(environment.env.XDG_DATA_HOME, identifier);
    mkdirSync(dir, { recursive: true });
    const target = join(environment.env.XDG_DATA_HOME, "unmounted", "settings.json");
    symlinkSync(target, join(dir, "settings.json"));
    const app = await startApp(environment);
    try {
      await app.driver.wait(located(By.css('[data-testid="setup-password-form"]')), 15000);
      assert.deepEqual(await toastTexts(app.driver), []);
      assert.equal(readlinkSync(join(dir, "settings.json")), target);
    } finally {
      await screenshot("odd-dangling-settings");
      await app.stop();
    }
  });
});
