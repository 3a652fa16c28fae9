#!/usr/bin/env python3
"""Times mizutori-scan against single-threaded ripgrep and grep on one tree.

    compare.py SCAN TREE [--runs 7] [--text mizutori]

Every tool searches the same fixed text, case-sensitive and ignoring case,
on a warm page cache (one untimed run first). Prints the median wall time
of each, the ratio to mizutori-scan and the number of lines each found;
the counts must agree.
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
    # Lines of "PATH:COUNT"; a path may hold ":" itself, the count never.
    return sum(int(line.rsplit(b":", 1)[1]) for line in out.splitlines() if line)


def commands(scan, tree, text):
    c_env = dict(os.environ, LC_ALL="C")
    return [
        ("mizutori-scan", "case-sensitive", [scan, "--case", text, tree], None, count_scan),
        ("mizutori-scan", "ignoring case", [scan, text, tree], None, count_scan),
        # The tree has no ignore files; the flag only spares looking for them.
        ("rg -F -j1 -c", "case-sensitive", ["rg", "--no-ignore", "-F", "-j1", "-c", text, tree],
         None, count_per_file),
        ("rg -F -j1 -c", "ignoring case",
         ["rg", "--no-ignore", "-F", "-j1", "-c", "-i", text, tree], None, count_per_file),
        ("LC_ALL=C grep -rF -c", "case-sensitive", ["grep", "-rF", "-c", text, tree], c_env,
         count_per_file),
        ("LC_ALL=C grep -rF -c", "ignoring case", ["grep", "-rF", "-c", "-i", text, tree], c_env,
         count_per_file),
    ]


def run(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit("%s failed (%d): %s" % (argv[0], done.returncode, done.stderr.decode()))
    return elapsed, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scan")
    parser.add_argument("tree")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--text", default="Mizutori")
    args = parser.parse_args()

    results = {}
    cmds = commands(args.scan, args.tree, args.text)
    for _, _, argv, env, _ in cmds:
        run(argv, env)  # warm the cache
    # Interleave the tools so that a noisy moment hurts them alike.
    times = {i: [] for i in range(len(cmds))}
    outs = {}
    for _ in range(args.runs):
        for i, (_, _, argv, env, _) in enumerate(cmds):
            elapsed, out = run(argv, env)
            times[i].append(elapsed)
            outs[i] = out
    ok = True
    for mode in ("case-sensitive", "ignoring case"):
        rows = [(i, c) for i, c in enumerate(cmds) if c[1] == mode]
        base = statistics.median(times[rows[0][0]])
        counts = set()
        print("%s, %d runs, median wall time:" % (mode, args.runs))
        for i, (tool, _, _, _, count) in rows:
            median = statistics.median(times[i])
            found = count(outs[i])
            counts.add(found)
            print("  %-22s %8.1f ms  x%5.2f  (min %.1f ms)  %d lines" %
                  (tool, median * 1000, median / base, min(times[i]) * 1000, found))
        if len(counts) != 1:
            print("  the counts differ!")
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
