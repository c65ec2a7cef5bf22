// The single instance of the real binary under pressure: simultaneous launches over a stale
// socket, a trickling client, stalled clients, an instance that takes nothing, and another
// user's things at the shared /tmp paths.
// Run from ui/ (ctest: single_instance_e2e) under a display with a tray host.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, rmSync } from "node:fs";
import { createConnection } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import {
  appPids,
  endAll,
  launchPlain,
  privateEnvironment,
  requestClose,
  track,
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

// Another local user (uid 65534, as a stand-in) puts things at the /tmp paths before the owner
// starts: each squat is "lock:PATH" (an empty file of mode 0666), "folder:PATH", "link:PATH"
// (to a file of that user's) or "socket:PATH" (its own, listening; it counts who connects).
// The system's python: one on a PATH under root's home is out of that user's reach.
const SQUATTER = String.raw`
import os, select, socket, sys
os.umask(0)
listeners = []
for squat in sys.argv[1:]:
    kind, path = squat.split(":", 1)
    if kind == "lock":
        os.close(os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
    elif kind == "folder":
        os.mkdir(path, 0o777)
    elif kind == "link":
        target = path + ".target"
        os.close(os.open(target, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
        os.symlink(target, path)
    elif kind == "socket":
        s = socket.socket(socket.AF_UNIX)
        s.bind(path)
        os.chmod(path, 0o777)
        s.listen(16)
        listeners.append(s)
print("ready", flush=True)
accepted = 0
while True:
    ready, _, _ = select.select([sys.stdin] + listeners, [], [])
    if sys.stdin in ready:
        break
    for s in ready:
        s.accept()[0].close()
        accepted += 1
print(accepted, flush=True)
`;

async function squatAsOtherUser(squats) {
  const child = track(spawn("setpriv", ["--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", SQUATTER, ...squats], {
    stdio: ["pipe", "pipe", "pipe"],
    detached: true,
  }));
  let out = "";
  let err = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  child.stderr.on("data", (chunk) => (err += chunk));
  const exited = new Promise((done) => child.on("exit", done));
  assert.ok(await waitFor(() => out.startsWith("ready") || child.exitCode !== null, 5000), "the squatter starts");
  assert.ok(out.startsWith("ready"), `the squatter failed: ${err}`);
  return {
    // Ends the squatter; how many connections its socket took.
    async end() {
      child.stdin.end();
      await exited;
      return Number(out.split("\n")[1]);
    },
  };
}

function removeSquats(environment) {
  for (const path of [environment.tmpSocket, `${environment.tmpSocket}.lock`, `${environment.tmpSocket}.lock.target`]) {
    rmSync(path, { recursive: true, force: true });
  }
}

const otherUserSquats = (environment) => {
  const socket = environment.tmpSocket;
  const lock = `${socket}.lock`;
  return [
    { name: "an empty lock file of mode 0666", squats: [`lock:${lock}`] },
    { name: "a link at the lock path", squats: [`link:${lock}`] },
    { name: "a folder at the socket path", squats: [`folder:${socket}`] },
    { name: "a folder at the lock path", squats: [`folder:${lock}`] },
    { name: "its own listening socket", squats: [`socket:${socket}`] },
    { name: "a lock file and its own socket", squats: [`lock:${lock}`, `socket:${socket}`] },
  ];
};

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

  it("another user's lock file, link, folder or socket at the /tmp paths switches nothing off", async (t) => {
    if (process.getuid() !== 0) {
      t.skip("needs root to stand in for another user");
      return;
    }
    const environment = privateEnvironment();
    try {
      for (const { name, squats } of otherUserSquats(environment)) {
        const squatter = await squatAsOtherUser(squats);
        const instance = launchPlain(environment);
        assert.ok(await waitFor(() => existsSync(environment.socket), 15000), `${name}: the instance listens in its runtime folder: ${instance.stderr}`);
        const second = launchPlain(environment, ["--from-second"]);
        assert.deepEqual(await exitWithin(second, 10000), { code: 0, signal: null }, `${name}: ${second.stderr}`);
        assert.deepEqual(appPids(environment), [instance.child.pid], `${name}: one instance`);
        assert.doesNotMatch(instance.stderr, /without single instance/, name);
        assert.equal(await squatter.end(), 0, `${name}: nothing connected to the other user's socket`);
        await endAll(environment);
        removeSquats(environment);
      }
      t.diagnostic("6 of 6 squats: the second launch handed over (exit 0), one instance");
    } finally {
      await endAll(environment);
      removeSquats(environment);
    }
  });

  it("without a private runtime folder the socket is in /tmp, and a squatted /tmp path is named on one line", async (t) => {
    if (process.getuid() !== 0) {
      t.skip("needs root to stand in for another user");
      return;
    }
    const environment = privateEnvironment();
    const withoutRuntime = { ...environment.env };
    delete withoutRuntime.XDG_RUNTIME_DIR;
    const openRuntime = { ...environment.env };
    chmodSync(environment.runtime, 0o755);
    const cases = [
      { env: withoutRuntime, why: "XDG_RUNTIME_DIR is unset" },
      { env: openRuntime, why: `XDG_RUNTIME_DIR ${environment.runtime} has mode 0755, not 0700` },
    ];
    try {
      for (const { env, why } of cases) {
        const fallback = { ...environment, env };
        // Unsquatted, /tmp serves as before: the second launch hands over.
        const instance = launchPlain(fallback);
        assert.ok(await waitFor(() => existsSync(environment.tmpSocket), 15000), `${why}: listens in /tmp: ${instance.stderr}`);
        assert.ok(!existsSync(environment.socket), `${why}: nothing in the runtime folder`);
        const second = launchPlain(fallback);
        assert.deepEqual(await exitWithin(second, 10000), { code: 0, signal: null }, `${why}: ${second.stderr}`);
        await endAll(environment);

        // Squatted by another user: the program goes on alone and says why, on one line.
        const squatter = await squatAsOtherUser([`lock:${environment.tmpSocket}.lock`]);
        const alone = launchPlain(fallback);
        assert.ok(await waitFor(() => /without single instance/.test(alone.stderr), 15000), `${why}: ${alone.stderr}`);
        const lines = alone.stderr.split("\n").filter((line) => line.includes("single instance"));
        assert.equal(lines.length, 1, alone.stderr);
        // The middle is the system's own error (EACCES or EPERM, by fs.protected_regular).
        const [head, tail] = lines[0].split(`${environment.tmpSocket}.lock`);
        assert.match(head, /^Pavix runs without single instance, so a second launch opens a second window: (cannot open|not our lock file:) $/);
        assert.ok(tail?.endsWith(` (the socket is in /tmp because ${why})`), lines[0]);
        t.diagnostic(lines[0]);
        await sleep(300);
        assert.equal(alone.exit, null, `${why}: the program runs on`);
        await squatter.end();
        await endAll(environment);
        removeSquats(environment);
      }
    } finally {
      chmodSync(environment.runtime, 0o700);
      await endAll(environment);
      removeSquats(environment);
    }
  });
});
