// The real binary given each kind of XDG_RUNTIME_DIR a session can hand it: the window opens and
// stays, the web engine runs in its sandbox, and a second launch in the same environment finds
// the first. Each row has a session bus of its own started in the row's environment, so the
// accessibility bus it starts on demand sits where such a session puts it (under the link, in
// the link row).
// Run from ui/ (ctest: runtime_folder_e2e) under a display with a tray host.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { appPids, binary, endAll, launchPlain, privateEnvironment, startApp, track, visibleWindow, waitFor, xdotool } from "../../../ui/e2e/harness.mjs";

const TITLE = "Pavix v0.1.6";
const STAND_IN_OWNER = 65534;
const PRIVATE_NOTICE = /^Pavix's web engine uses the private folder (\/tmp\/pavix-rt-[^ ]+) \(removed at exit\) because (XDG_RUNTIME_DIR .+)$/;

// What XDG_RUNTIME_DIR names in each row; make returns the value (undefined: unset), and
// because, for a folder the engine cannot use, the reason the program gives, or target, for a
// link, the folder it leads to.
const rows = [
  { name: "unset", make: () => ({}) },
  {
    name: "a path that does not exist",
    make: (root) => {
      const path = join(root, "missing");
      // The session's own helpers (its accessibility bus) may make it for the first launch;
      // from then on it is a folder of ours.
      return {
        value: path,
        get because() {
          return existsSync(path) ? undefined : `XDG_RUNTIME_DIR ${path}: No such file or directory`;
        },
      };
    },
  },
  {
    name: "a folder of our own with mode 0755",
    make: (root) => {
      const path = join(root, "open");
      mkdirSync(path, { mode: 0o755 });
      chmodSync(path, 0o755);
      return { value: path };
    },
  },
  {
    name: "a regular file",
    make: (root) => {
      const path = join(root, "file");
      writeFileSync(path, "");
      return { value: path, because: `XDG_RUNTIME_DIR ${path} is not a folder` };
    },
  },
  {
    name: "a link to a folder of our own with mode 0700",
    make: (root) => {
      const target = join(root, "real");
      mkdirSync(target, { mode: 0o700 });
      const path = join(root, "link");
      symlinkSync(target, path);
      return { value: path, target };
    },
  },
  {
    name: "a 0700 folder of another user",
    otherUser: true,
    make: (root) => {
      const path = join(root, "theirs");
      mkdirSync(path, { mode: 0o700 });
      chownSync(path, STAND_IN_OWNER, STAND_IN_OWNER);
      return { value: path, because: `XDG_RUNTIME_DIR ${path} belongs to uid ${STAND_IN_OWNER}` };
    },
  },
];

// A non-root account other than the stand-in owner, preferring an ordinary user's.
function otherAccount() {
  const accounts = readFileSync("/etc/passwd", "utf8")
    .split("\n")
    .map((line) => line.split(":"))
    .filter((fields) => fields.length > 3)
    .map(([name, , uid, gid]) => ({ name, uid: Number(uid), gid: Number(gid) }))
    .filter(({ uid }) => uid !== 0 && uid !== STAND_IN_OWNER);
  return accounts.find(({ uid }) => uid >= 1000) ?? accounts[0] ?? null;
}

function chownTree(path, { uid, gid }) {
  chownSync(path, uid, gid);
  for (const entry of readdirSync(path, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      chownTree(join(path, entry.name), { uid, gid });
    } else {
      chownSync(join(path, entry.name), uid, gid);
    }
  }
}

// A session bus in the row's environment, as the row's user; its address goes into env.
async function startSessionBus(env, user) {
  const daemon = track(spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "inherit"],
    detached: true,
    ...user,
  }));
  let out = "";
  daemon.stdout.on("data", (chunk) => (out += chunk));
  assert.ok(await waitFor(() => out.includes("\n"), 5000), "the session bus starts");
  env.DBUS_SESSION_BUS_ADDRESS = out.trim();
  return daemon;
}

function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      table.set(Number(entry), { comm: stat.slice(stat.indexOf("(") + 1, close), ppid: Number(stat.slice(close + 2).split(" ")[1]) });
    } catch {
      // not a process, or gone
    }
  }
  return table;
}

// A web process of pid's that runs inside bubblewrap: the sandbox is on.
function sandboxedWebProcess(pid) {
  const table = processTable();
  for (const [candidate, { comm }] of table) {
    if (comm !== "WebKitWebProces") {
      continue;
    }
    let inBwrap = false;
    for (let up = table.get(candidate)?.ppid; up && up !== 1; up = table.get(up)?.ppid) {
      if (up === pid) {
        return inBwrap;
      }
      inBwrap ||= table.get(up)?.comm === "bwrap";
    }
  }
  return false;
}

// A variable in the environment a process started with (/proc shows no later setenv).
function startingEnv(pid, name) {
  const entry = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").find((line) => line.startsWith(`${name}=`));
  return entry?.slice(name.length + 1);
}

// The engine's network process, started with the environment the program made for the engine.
function networkProcess(pid) {
  for (const [candidate, { comm, ppid }] of processTable()) {
    if (ppid === pid && comm === "WebKitNetworkPr") {
      return candidate;
    }
  }
  return null;
}

function windowsOf(pids) {
  const found = xdotool("search", "--onlyvisible", "--name", `^${TITLE}$`).out.split("\n").filter(Boolean);
  return found.filter((id) => xdotool("getwindowname", id).out === TITLE && pids.includes(Number(xdotool("getwindowpid", id).out)));
}

function engineLines(stderr) {
  return stderr.split("\n").filter((line) => line.includes("web engine"));
}

// The one line a launch prints about the engine's folder, checked against the row as it was
// when the launch started (expected: the row's because then).
function checkNotice(run, made, expected, label) {
  const lines = engineLines(run.stderr);
  if (expected) {
    assert.equal(lines.length, 1, `${label}: ${run.stderr}`);
    const [, folder, because] = PRIVATE_NOTICE.exec(lines[0]) ?? [];
    assert.equal(because, expected, lines[0]);
    return folder;
  }
  if (made.target) {
    assert.deepEqual(lines, [`Pavix's web engine uses ${made.target} because XDG_RUNTIME_DIR ${made.value} is a link, which its sandbox cannot follow`], label);
    return null;
  }
  assert.deepEqual(lines, [], `${label}: ${run.stderr}`);
  return null;
}

describe("the web engine's runtime folder", () => {
  for (const row of rows) {
    it(`XDG_RUNTIME_DIR ${row.name}: the window opens and stays, and a second launch hands over`, async (t) => {
      const root = process.getuid() === 0;
      if (row.otherUser && !root) {
        t.skip("needs root to make a stand-in folder owned by another uid");
        return;
      }
      const environment = privateEnvironment();
      const made = row.make(environment.root);
      const env = { ...environment.env };
      if (made.value === undefined) {
        delete env.XDG_RUNTIME_DIR;
      } else {
        env.XDG_RUNTIME_DIR = made.value;
      }
      let user = {};
      if (row.otherUser) {
        const account = otherAccount();
        const reachable = account && spawnSync("test", ["-x", binary], { uid: account.uid, gid: account.gid }).status === 0;
        if (reachable) {
          chownTree(environment.root, account);
          chownSync(join(environment.root, "theirs"), STAND_IN_OWNER, STAND_IN_OWNER);
          user = { uid: account.uid, gid: account.gid };
          t.diagnostic(`run as ${account.name} (uid ${account.uid}), the folder owned by uid ${STAND_IN_OWNER}`);
        } else {
          t.diagnostic(`no other account can reach ${binary}: run as root, the folder owned by uid ${STAND_IN_OWNER}`);
        }
      }
      const session = await startSessionBus(env, user);
      const rowEnvironment = { ...environment, env };
      try {
        const firstExpected = made.because;
        const instance = launchPlain(rowEnvironment, [], user);
        const pid = instance.child.pid;
        assert.ok(await waitFor(() => visibleWindow(TITLE, pid), 20000), `the window shows: ${instance.stderr}`);
        await sleep(3000);
        assert.equal(instance.exit, null, `still running a few seconds later: ${instance.stderr}`);
        assert.ok(sandboxedWebProcess(pid), "the page's web process runs inside bubblewrap");
        const folder = checkNotice(instance, made, firstExpected, "first launch");
        // The socket is placed by the folder the process was given, never in the engine's own.
        const socketName = basename(environment.socket);
        const places = [environment.tmpSocket, made.value && join(made.value, socketName)];
        assert.ok(places.some((place) => place && existsSync(place)), `the instance listens at ${places.join(" or ")}`);
        if (folder) {
          const status = statSync(folder);
          assert.equal(status.mode & 0o7777, 0o700, folder);
          assert.equal(status.uid, user.uid ?? process.getuid(), folder);
        }

        const secondExpected = made.because;
        const second = launchPlain(rowEnvironment, ["--from-second"], user);
        const exit = await Promise.race([second.exited, sleep(10000).then(() => "still running")]);
        assert.deepEqual(exit, { code: 0, signal: null }, `the second launch hands over: ${second.stderr}`);
        const secondFolder = checkNotice(second, made, secondExpected, "second launch");
        assert.ok(!secondFolder || !existsSync(secondFolder), `the second launch removed ${secondFolder}`);
        assert.deepEqual(appPids(rowEnvironment), [pid], "one instance");
        assert.equal(windowsOf([pid]).length, 1, "one window");

        await endAll(rowEnvironment);
        assert.deepEqual(await instance.exited, { code: 0, signal: null }, instance.stderr);
        assert.ok(!folder || !existsSync(folder), `the instance removed ${folder} at exit`);
      } finally {
        await endAll(rowEnvironment);
        session.kill();
      }
    });
  }

  it("a relaunch starts in the environment the program was given, with a private folder of its own", async () => {
    const environment = privateEnvironment();
    const file = join(environment.root, "file");
    writeFileSync(file, "");
    environment.env.XDG_RUNTIME_DIR = file;
    const app = await startApp(environment);
    try {
      const [oldPid] = await waitFor(() => appPids(environment).length === 1 && appPids(environment), 15000);
      assert.ok(await waitFor(() => existsSync(environment.tmpSocket), 15000), "the old instance listens in /tmp");
      const network = await waitFor(() => networkProcess(oldPid), 15000);
      const oldFolder = network && startingEnv(network, "XDG_RUNTIME_DIR");
      assert.match(oldFolder ?? "", /^\/tmp\/pavix-rt-/, "the engine runs in a private folder");
      app.driver
        .executeScript(`window.webkit.messageHandlers.pavix.postMessage(JSON.stringify({ cmd: "relaunch_app", args: {} }));`)
        .catch(() => {});
      const [newPid] = await waitFor(() => {
        const pids = appPids(environment).filter((pid) => pid !== oldPid);
        return pids.length === 1 && !existsSync(`/proc/${oldPid}`) && pids;
      }, 20000);
      assert.ok(newPid, "a new instance runs and the old one ended");
      assert.ok(await waitFor(() => visibleWindow(TITLE, newPid), 20000), "the new instance shows its window");
      assert.ok(!existsSync(oldFolder), `the old instance removed ${oldFolder}`);
      assert.equal(startingEnv(newPid, "XDG_RUNTIME_DIR"), file, "the new process is given XDG_RUNTIME_DIR as the old one was");
      assert.ok(await waitFor(() => existsSync(environment.tmpSocket), 15000), "the new instance listens in /tmp");
      const probe = launchPlain(environment);
      const exit = await Promise.race([probe.exited, sleep(10000).then(() => "still running")]);
      assert.deepEqual(exit, { code: 0, signal: null }, `a later launch hands over to the new instance: ${probe.stderr}`);
    } finally {
      await app.stop();
    }
  });

  it("where no private folder can be made, it ends with one line naming XDG_RUNTIME_DIR and status 1", async (t) => {
    if (process.getuid() !== 0) {
      t.skip("needs root for a mount namespace with a read-only /tmp");
      return;
    }
    const environment = privateEnvironment();
    const file = join(environment.root, "file");
    writeFileSync(file, "");
    const env = { ...environment.env, XDG_RUNTIME_DIR: file };
    // In its own mount namespace /tmp is bound read-only onto itself: what is in it stays in
    // sight (the binary may be built under /tmp), and nothing can be made there.
    const readOnlyTmp = "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp";
    const probe = spawnSync("unshare", ["--mount", "--propagation", "private", "sh", "-c", readOnlyTmp]);
    if (probe.status !== 0) {
      t.skip(`no mount namespace here: ${String(probe.stderr).trim()}`);
      return;
    }
    const run = track(spawn("unshare", ["--mount", "--propagation", "private", "sh", "-c", `${readOnlyTmp} && exec "$0"`, binary], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
    }));
    let stderr = "";
    run.stderr.on("data", (chunk) => (stderr += chunk));
    const exit = await Promise.race([
      new Promise((done) => run.on("exit", (code, signal) => done({ code, signal }))),
      sleep(10000).then(() => "still running"),
    ]);
    try {
      assert.deepEqual(exit, { code: 1, signal: null }, stderr);
      assert.equal(stderr, `Pavix cannot start: XDG_RUNTIME_DIR ${file} is not a folder, and no private folder for its web engine could be made in /tmp: Read-only file system\n`);
    } finally {
      await endAll(environment);
    }
  });
});
