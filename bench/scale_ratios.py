#!/usr/bin/env python3
"""Unlock, save and memory of vaults of 1,000, 10,000 and 50,000 rows through pavix-invoke,
one fresh process per size and round, the sizes taken in turn, median of the rounds, all in
one run; prints the ratios the vault must keep (reported, not asserted).

  python3 bench/scale_ratios.py BUILD_DIR

unlock = verify_master_password + get_groups; save = save_groups of the same rows afterwards,
in the same process; peak = the process's VmHWM after the unlock, against the size of
"data.enc". Times include the answer's trip through the pipe. Calls are sent compact, as the
page's JSON.stringify writes them; PAVIX_BENCH_SPACED=1 sends them with spaces instead, which
takes the save through the general reader."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = (1000, 10000, 50000)
ROUNDS = int(os.environ.get("PAVIX_BENCH_RUNS", "5"))
PASSWORD = "correct horse battery"


def generated_vault(rows):
    """The same vault as bench/vault_fixture.h: one group, six columns, escapes and Japanese."""
    names = ["サービス", "user", "パスワード", "URL", "備考", "tag"]
    columns = [{"id": f"col-{c}", "name": names[c], "isPassword": c == 2} for c in range(6)]
    body = []
    for r in range(rows):
        n = str(r)
        body.append({"id": f"row-{r}", "cells": {
            "col-0": "サービス " + n,
            "col-1": "user" + n + "@example.com",
            "col-2": "p@ss\"" + n + "\\w0rd",
            "col-3": "https://example.com/login?id=" + n,
            "col-4": "メモ: 二段階認証あり / line\nbreak " + n,
            "col-5": "tag-" + str(r % 17),
        }})
    return [{"id": "bench-group", "name": "ベンチマーク", "columns": columns, "rows": body}]


# Answers are read into one buffer, touched before any clock starts: a fresh buffer per answer
# would time this script's page faults (tens of milliseconds for a large vault), not the vault.
ANSWER_ROOM = 64 << 20
answer_buffer = bytearray(ANSWER_ROOM)
for page in range(0, ANSWER_ROOM, 4096):
    answer_buffer[page] = 1
answer_view = memoryview(answer_buffer)


class Driver:
    def __init__(self, binary, data_home):
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=env, bufsize=0)

    def send(self, line):
        self.proc.stdin.write(line)
        read = 0
        out = self.proc.stdout.fileno()
        while read == 0 or answer_buffer[read - 1] != ord("\n"):
            got = os.readv(out, [answer_view[read:]])
            if got == 0:
                raise SystemExit("pavix-invoke ended without an answer")
            read += got
        if not answer_buffer.startswith(b'{"ok"'):
            raise SystemExit(f"pavix-invoke answered {bytes(answer_view[:200])!r}")

    def peak_bytes(self):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def request(cmd, args):
    # Compact, as the page's JSON.stringify writes its calls.
    separators = (", ", ": ") if os.environ.get("PAVIX_BENCH_SPACED") == "1" else (",", ":")
    return (json.dumps({"cmd": cmd, "args": args}, ensure_ascii=False, separators=separators)
            + "\n").encode()


def find_vault(data_home):
    for root, _, files in os.walk(data_home):
        if "data.enc" in files:
            return os.path.join(root, "data.enc")
    raise SystemExit("no data.enc written")


class Vault:
    """One size's vault, set up once; its rounds are taken in turn with the other sizes'."""

    def __init__(self, binary, rows):
        self.binary = binary
        self.data_home = tempfile.mkdtemp(prefix="pavix-scale-")
        self.save_line = request("save_groups", {"groups": generated_vault(rows)})
        self.verify_line = request("verify_master_password", {"password": PASSWORD})
        self.get_line = request("get_groups", {})
        setup = Driver(binary, self.data_home)
        setup.send(request("set_master_password", {"password": PASSWORD}))
        setup.send(self.save_line)
        setup.close()
        self.size = os.path.getsize(find_vault(self.data_home))
        self.unlock, self.save, self.peak = [], [], []

    def round(self):
        driver = Driver(self.binary, self.data_home)
        start = time.perf_counter()
        driver.send(self.verify_line)
        driver.send(self.get_line)
        self.unlock.append(time.perf_counter() - start)
        self.peak.append(driver.peak_bytes())
        start = time.perf_counter()
        driver.send(self.save_line)
        self.save.append(time.perf_counter() - start)
        driver.close()

    def result(self):
        return {"unlock": statistics.median(self.unlock), "save": statistics.median(self.save),
                "peak": statistics.median(self.peak), "vault": self.size}

    def remove(self):
        shutil.rmtree(self.data_home, ignore_errors=True)


def measure_all(binary):
    """Rounds go size after size, so a machine that slows down or speeds up during the run
    weighs on every size alike instead of on the last one measured."""
    vaults = {rows: Vault(binary, rows) for rows in SIZES}
    try:
        for _ in range(ROUNDS):
            for vault in vaults.values():
                vault.round()
        return {rows: vault.result() for rows, vault in vaults.items()}
    finally:
        for vault in vaults.values():
            vault.remove()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/test"
    binary = os.path.join(build, "tests", "tools", "pavix-invoke")
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"no pavix-invoke at {binary}")
    results = measure_all(binary)
    print(f"{'rows':>7} {'unlock ms':>10} {'save ms':>9} {'peak MiB':>9} {'data.enc MB':>12}")
    for rows, r in results.items():
        print(f"{rows:>7} {r['unlock'] * 1e3:>10.1f} {r['save'] * 1e3:>9.1f} "
              f"{r['peak'] / 2**20:>9.1f} {r['vault'] / 1e6:>12.2f}")
    small, mid, large = (results[n] for n in SIZES)
    ratios = [
        ("unlock 50,000 / unlock 1,000", large["unlock"] / small["unlock"], 1.5),
        ("save 50,000 / unlock 1,000", large["save"] / small["unlock"], 1.5),
        ("save 50,000 / save 10,000", large["save"] / mid["save"], 5.5),
        ("peak 50,000 / data.enc", large["peak"] / large["vault"], 4.0),
    ]
    for name, value, goal in ratios:
        verdict = "ok" if value <= goal else "over"
        print(f"{name:<30} {value:5.2f}  (goal <= {goal}: {verdict})")


if __name__ == "__main__":
    main()
