#!/usr/bin/env python3
"""Counts copies of a secret in the readable memory of processes (needs root, or ptrace rights).

Usage: memscan.py HEX_UTF8 PID... -> one JSON object on standard output:
{"PID": {"name": COMM, "hits": [{"map": NAME, "start": HEX, "utf8": N, "utf16": N, "latin1": N}]}}
("latin1" only for a secret whose Latin-1 form differs from its UTF-8 form.)
Each mapping is reported by its /proc/PID/maps name: "[heap]", "[stack]", a file path, or
"[anon]" for anonymous memory.
"""
import json
import os
import struct
import sys

CHUNK = 8 << 20


def count(data, needle, seen):
    """Hits in data that end past its first seen bytes (those were counted with the block before)."""
    found, at = 0, data.find(needle)
    while at != -1:
        if at + len(needle) > seen:
            found += 1
        at = data.find(needle, at + 1)
    return found


def mappings(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split(None, 5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5].strip() if len(fields) > 5 else "[anon]"
            if fields[1][0] == "r" and name not in ("[vvar]", "[vsyscall]"):
                yield start, end, name


PAGE = os.sysconf("SC_PAGE_SIZE")
ENTRIES = 1 << 15  # pagemap entries read at once
EMPTY = bytes(8 * ENTRIES)


def resident_runs(pagemap, start, end):
    """(start, end) address runs of the pages present or swapped in [start, end): the rest was
    never touched and reads as zeros, which the large reservations of a web engine are made of."""
    run_start = None
    page = start // PAGE
    last = end // PAGE
    while page < last:
        count = min(ENTRIES, last - page)
        pagemap.seek(page * 8)
        entries = pagemap.read(count * 8)
        if len(entries) < count * 8:
            break
        if entries == EMPTY[: count * 8]:
            if run_start is not None:
                yield run_start, page * PAGE
                run_start = None
            page += count
            continue
        for index, entry in enumerate(struct.unpack(f"<{count}Q", entries)):
            if entry >> 62:
                if run_start is None:
                    run_start = (page + index) * PAGE
            elif run_start is not None:
                yield run_start, (page + index) * PAGE
                run_start = None
        page += count
    if run_start is not None:
        yield run_start, last * PAGE


def scan(pid, needles):
    hits = []
    longest = max(len(n) for n in needles.values())
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem, open(
        f"/proc/{pid}/pagemap", "rb", buffering=0
    ) as pagemap:
        for start, end, name in mappings(pid):
            counts = dict.fromkeys(needles, 0)
            for run_start, run_end in resident_runs(pagemap, start, end):
                at, tail = run_start, b""
                while at < run_end:
                    size = min(CHUNK, run_end - at)
                    try:
                        mem.seek(at)
                        data = mem.read(size)
                    except OSError:
                        data = b""
                    if not data:
                        tail = b""
                        at += size
                        continue
                    block = tail + data
                    for label, needle in needles.items():
                        counts[label] += count(block, needle, len(tail))
                    tail = block[-(longest - 1) :]
                    at += len(data)
            if any(counts.values()):
                hits.append({"map": name, "start": hex(start), **counts})
    return hits


def main():
    secret = bytes.fromhex(sys.argv[1]).decode("utf-8")
    # The web engine keeps a text whose characters all fit in 8 bits as Latin-1, else as UTF-16.
    needles = {"utf8": secret.encode("utf-8"), "utf16": secret.encode("utf-16-le")}
    try:
        if secret.encode("latin-1") != needles["utf8"]:
            needles["latin1"] = secret.encode("latin-1")
    except UnicodeEncodeError:
        pass
    report = {}
    for pid in sys.argv[2:]:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
            report[pid] = {"name": name, "hits": scan(pid, needles)}
        except OSError as error:
            report[pid] = {"name": "?", "error": str(error), "hits": []}
    json.dump(report, sys.stdout)


main()
