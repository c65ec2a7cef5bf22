#!/usr/bin/env python3
"""Start-up time (process start to page loaded) and total memory (PSS of the whole process
tree) of Pavix beside a bare WebKitGTK window loading the same page files, measured in one
run. Needs a display: scripts/with-display.sh python3 bench/shell_startup.py BUILD_DIR

Goals: Pavix within 1.3x the peer's time and 1.2x its memory (reported, not asserted)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("PAVIX_BENCH_RUNS", "5"))
SETTLE_SECONDS = 1.5


def descendants(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    tree, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def names(pids):
    out = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                out.append(comm.read().strip())
        except OSError:
            pass
    return sorted(out)


def measure(command, env):
    root = tempfile.mkdtemp(prefix="pavix-bench-")
    runtime = os.path.join(root, "runtime")
    os.mkdir(runtime, 0o700)
    marker = os.path.join(root, "loaded")
    run_env = dict(env, PAVIX_LOAD_MARKER=marker, HOME=root,
                   XDG_DATA_HOME=os.path.join(root, "data"),
                   XDG_CACHE_HOME=os.path.join(root, "cache"),
                   XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_RUNTIME_DIR=runtime,
                   PAVIX_INSTANCE_ID=f"pavix-bench-{os.getpid()}-{os.path.basename(root)}")
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=run_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(marker) or os.path.getsize(marker) == 0:
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError(f"{command[0]} did not load its page")
            time.sleep(0.005)
        with open(marker) as f:
            loaded = int(f.readline())
        time.sleep(SETTLE_SECONDS)
        tree = descendants(process.pid)
        return (loaded - start) / 1e6, pss_kib(tree), names(tree)
    finally:
        # Politely first, so Pavix removes its socket file; then whatever is left.
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        for pid in reversed(descendants(process.pid)):
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        process.wait()
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/test"
    pavix = [os.path.join(build, "src/main/pavix")]
    bare = [os.path.join(build, "src/shell/pavix_bare_webview"), os.path.join(build, "config/page")]
    env = dict(os.environ)
    results = {"pavix": [], "bare": []}
    # Alternate, so both meet the same machine state.
    for _ in range(RUNS):
        results["pavix"].append(measure(pavix, env))
        results["bare"].append(measure(bare, env))
    summary = {}
    for name, runs in results.items():
        times = [r[0] for r in runs]
        memory = [r[1] for r in runs]
        summary[name] = (statistics.median(times), statistics.median(memory))
        print(f"{name:6s} start-to-load median {summary[name][0]:7.1f} ms "
              f"(runs: {', '.join(f'{t:.0f}' for t in times)}), "
              f"PSS median {summary[name][1] / 1024:6.1f} MiB, processes: {' '.join(runs[-1][2])}")
    time_ratio = summary["pavix"][0] / summary["bare"][0]
    memory_ratio = summary["pavix"][1] / summary["bare"][1]
    print(f"ratio  time {time_ratio:.2f}x (goal <= 1.3x), memory {memory_ratio:.2f}x (goal <= 1.2x)")


if __name__ == "__main__":
    main()
