#!/usr/bin/env python3
"""Times mizutori-scan against ripgrep on one tree, warm and cold.

    compare.py SCAN TREE [--runs 5] [--text Mizutori] [--cache warm,cold]
               [--long-line] [--threads N]

Every tool searches the same fixed text, case-sensitive and ignoring case:

    mizutori-scan [--case] TEXT TREE              (its default threads)
    mizutori-scan --threads 1 [--case] TEXT TREE
    rg --no-ignore -F -c [-i] TEXT TREE           (its own threads)
    rg --no-ignore -F -j1 -c [-i] TEXT TREE

Warm: one untimed run of each first, then the page cache keeps the tree.
Cold: `sync; echo 3 > /proc/sys/vm/drop_caches` before every run (needs
root). The tools run in turn, round after round (each round in the other
order from the last), so that a busy moment hits them alike; the medians of
the rounds are printed with their ratios: mizutori-scan to rg with its
threads, and mizutori-scan --threads 1 to rg -j1. The counts of lines found
must agree. --long-line also times one line of 300 bytes of x and 10 MiB of
a, searched for "a" (in a file written under the tree's parent).

The load of the machine (its load average) is printed before and after.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def count_scan(out):
    return out.count(b"\n")


def count_per_file(out):
    # Lines of "PATH:COUNT" (or just "COUNT" for one file); a path may hold
    # ":" itself, the count never.
    return sum(int(line.rsplit(b":", 1)[-1]) for line in out.splitlines() if line)


def tools(scan, threads):
    own = ["--threads", str(threads)] if threads else []
    return [
        ("mizutori-scan", lambda case, text, tree: [scan] + own + case + [text, tree], count_scan),
        ("mizutori-scan --threads 1",
         lambda case, text, tree: [scan, "--threads", "1"] + case + [text, tree], count_scan),
        # The tree has no ignore files; the flag only spares looking for them.
        ("rg -F -c", lambda case, text, tree: ["rg", "--no-ignore", "-F", "-c"] + case + [text, tree],
         count_per_file),
        ("rg -F -j1 -c",
         lambda case, text, tree: ["rg", "--no-ignore", "-F", "-j1", "-c"] + case + [text, tree],
         count_per_file),
    ]


MODES = [
    # mode, mizutori-scan's flags, rg's flags
    ("case-sensitive", ["--case"], ["-s"]),
    ("ignoring case", [], ["-i"]),
]


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def run(argv, cold):
    if cold:
        drop_caches()
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit("%s failed (%d): %s" % (argv[0], done.returncode, done.stderr.decode()))
    return elapsed, done.stdout


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def measure(title, cmds, runs, cold):
    """cmds: (name, argv, count). Prints one table; True when counts agree."""
    if not cold:
        for _, argv, _ in cmds:
            run(argv, False)
    times = [[] for _ in cmds]
    found = [None] * len(cmds)
    for round_ in range(runs):
        order = list(range(len(cmds)))
        if round_ % 2:
            order.reverse()
        for i in order:
            elapsed, out = run(cmds[i][1], cold)
            times[i].append(elapsed)
            found[i] = cmds[i][2](out)
    medians = [statistics.median(t) for t in times]
    names = [c[0] for c in cmds]
    base = {"mizutori-scan": "rg -F -c", "mizutori-scan --threads 1": "rg -F -j1 -c"}
    print("%s, %d rounds, median wall time:" % (title, runs))
    for i, name in enumerate(names):
        ratio = ""
        if name in base and base[name] in names:
            ratio = "  x%.2f %s" % (medians[i] / medians[names.index(base[name])], base[name])
        print("  %-26s %9.1f ms  (min %8.1f)  %5d lines%s" %
              (name, medians[i] * 1000, min(times[i]) * 1000, found[i], ratio))
    if len(set(found)) != 1:
        print("  the counts differ!")
        return False
    return True


def long_line_file(tree):
    path = os.path.join(os.path.dirname(os.path.abspath(tree.rstrip(os.sep))), "long-line.txt")
    want = b"x" * 300 + b"a" * (10 << 20)
    if not os.path.exists(path) or os.path.getsize(path) != len(want):
        with open(path, "wb") as f:
            f.write(want)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scan")
    parser.add_argument("tree")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--text", default="Mizutori")
    parser.add_argument("--cache", default="warm,cold", help="warm, cold or both")
    parser.add_argument("--long-line", action="store_true")
    parser.add_argument("--threads", type=int, default=0,
                        help="mizutori-scan's --threads for its first row (default: its own)")
    args = parser.parse_args()

    print(load())
    ok = True
    for cache in args.cache.split(","):
        cold = cache == "cold"
        for mode, scan_flags, rg_flags in MODES:
            cmds = []
            for name, argv, count in tools(args.scan, args.threads):
                flags = scan_flags if name.startswith("mizutori") else rg_flags
                cmds.append((name, argv(flags, args.text, args.tree), count))
            ok &= measure("%s cache, %s" % (cache, mode), cmds, args.runs, cold)
    if args.long_line:
        path = long_line_file(args.tree)
        cmds = [(name, argv([], "a", path), count)
                for name, argv, count in tools(args.scan, args.threads)]
        # rg counts the line; mizutori-scan finds no hit past the 255th byte.
        print("one line of 300 x and 10 MiB of a, searched for \"a\" (counts differ by design):")
        measure("warm cache, long line", cmds, args.runs, False)
    print(load())
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
