// The single instance of the real binary under pressure: simultaneous launches over a stale
// socket, a trickling client, stalled clients and an instance that takes nothing.
// Run from ui/ (ctest: single_instance_e2e) under a display with a tray host.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { createConnection } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import {
  appPids,
  endAll,
  launchPlain,
  privateEnvironment,
  requestClose,
  visibleWindow,
  waitFor,
} from "../../../ui/e2e/harness.mjs";

const TITLE = "Pavix v0.1.6";

// What a killed instance leaves: a socket file that nobody listens on.
function leaveStaleSocket(path) {
  rmSync(path, { force: true });
  const made = spawnSync("python3", ["-c", "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])", path]);
  assert.equal(made.status, 0, String(made.stderr));
}

function exitWithin(run, ms) {
  return Promise.race([run.exited, sleep(ms).then(() => "still running")]);
}

// Clients that connect and then send nothing, or a byte now and then.
function openClients(path, count) {
  const sockets = [];
  for (let i = 0; i < count; i++) {
    const socket = createConnection(path);
    socket.on("error", () => {});
    sockets.push(socket);
  }
  return sockets;
}

describe("single instance of the real binary", () => {
  it("two launches at once over a stale socket make exactly one instance, 20 times out of 20", async (t) => {
    const environment = privateEnvironment();
    try {
      for (let trial = 0; trial < 20; trial++) {
        leaveStaleSocket(environment.socket);
        const launches = [launchPlain(environment), launchPlain(environment)];
        const first = await Promise.race(launches.map((run) => run.exited.then(() => run)).concat(sleep(10000)));
        assert.ok(first, `trial ${trial}: neither launch handed over: two instances`);
        assert.deepEqual(first.exit, { code: 0, signal: null }, `trial ${trial}: ${first.stderr}`);
        const survivor = launches.find((run) => run !== first);
        await sleep(300);
        assert.equal(survivor.exit, null, `trial ${trial}: the other launch runs: ${survivor.stderr}`);
        const probe = launchPlain(environment);
        assert.deepEqual(await exitWithin(probe, 10000), { code: 0, signal: null }, `trial ${trial}: it listens`);
        assert.deepEqual(appPids(environment), [survivor.child.pid], `trial ${trial}: one instance`);
        survivor.child.kill("SIGKILL");
        await survivor.exited;
      }
      t.diagnostic("20 of 20 trials: one launch handed over, one instance listening");
    } finally {
      await endAll(environment);
    }
  });

  it("a client trickling a byte every 1.5 s does not hold up a second launch's hand-over", async (t) => {
    const environment = privateEnvironment();
    const instance = launchPlain(environment);
    let timer;
    try {
      const pid = instance.child.pid;
      const id = await waitFor(() => visibleWindow(TITLE, pid), 15000);
      assert.ok(id, "the window shows");
      assert.ok(await waitFor(() => existsSync(environment.socket)), "the instance listens");
      requestClose(id);
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid) === null), "closing hides the window");

      const [client] = openClients(environment.socket, 1);
      client.write("/");
      timer = setInterval(() => client.write("x"), 1500);
      await sleep(200);
      const second = launchPlain(environment, ["--from-second"]);
      assert.deepEqual(await exitWithin(second, 10000), { code: 0, signal: null }, second.stderr);
      const handedOver = Date.now();
      // A listener that reads one peer at a time keeps the window hidden as long as the trickle
      // goes on; here it comes forward at once.
      assert.ok(await waitFor(() => visibleWindow(TITLE, pid), 1500, 50), "the hand-over waited for the trickle");
      const took = Date.now() - handedOver;
      assert.ok(took < 1500, `the window came forward ${took} ms after the hand-over`);
      t.diagnostic(`window forward ${took} ms after the second launch exited`);
      assert.equal(instance.exit, null, "the instance runs on");
      client.destroy();
    } finally {
      clearInterval(timer);
      await endAll(environment);
    }
  });

  it("stalled clients do not stall the next launch; an instance that takes nothing makes it exit non-zero", async (t) => {
    const environment = privateEnvironment();
    const instance = launchPlain(environment);
    let clients = [];
    try {
      assert.ok(await waitFor(() => existsSync(environment.socket), 15000), "the instance listens");
      clients = openClients(environment.socket, 200);
      await sleep(200);
      let started = Date.now();
      const next = launchPlain(environment);
      const exit = await exitWithin(next, 6000);
      t.diagnostic(`beside 200 stalled clients: exit ${JSON.stringify(exit)} after ${Date.now() - started} ms`);
      assert.notEqual(exit, "still running", "the launch hangs");
      assert.ok(exit.code === 0 || /did not take/.test(next.stderr), `exit ${JSON.stringify(exit)}: ${next.stderr}`);
      assert.deepEqual(appPids(environment), [instance.child.pid], "still one instance");
      clients.forEach((socket) => socket.destroy());

      // Stopped, the instance accepts nothing: its queue fills, and a launch must neither block
      // in connect() nor start a second instance over it.
      instance.child.kill("SIGSTOP");
      clients = openClients(environment.socket, 100);
      await sleep(300);
      started = Date.now();
      const blocked = launchPlain(environment);
      const blockedExit = await exitWithin(blocked, 6000);
      t.diagnostic(`stopped instance: exit ${JSON.stringify(blockedExit)} after ${Date.now() - started} ms`);
      assert.notEqual(blockedExit, "still running", "the launch hangs");
      assert.equal(blockedExit.code, 1, blocked.stderr);
      assert.match(blocked.stderr, /did not take this launch's hand-over within 2 s; not starting a second instance/);
      assert.ok(existsSync(environment.socket), "the live instance's socket stays");
      instance.child.kill("SIGCONT");
    } finally {
      clients.forEach((socket) => socket.destroy());
      instance.child.kill("SIGCONT");
      await endAll(environment);
    }
  });
});
