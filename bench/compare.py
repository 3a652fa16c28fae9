#!/usr/bin/env python3
"""Times mizutori-scan against ripgrep and the read floor on trees, warm and cold.

    compare.py SCAN TREE... [--runs 5] [--text Mizutori] [--cache warm,cold]
               [--modes case,nocase] [--threads LIST] [--floor READ_FLOOR]
               [--long-line] [--load N]

For each tree, each case mode and each thread count of --threads (a comma
list of numbers, "default" for each tool's own choice and "all" for the
processors this process may use; default "default,1"), one table of

    mizutori-scan [--threads N] [--case] TEXT TREE
    rg -uuu -F -c [-j N] [-s|-i] TEXT TREE       (reads everything, as we do)
    read_floor N TREE                            (with --floor: pread, nothing else)

Warm: one untimed run of each first, then the page cache keeps the tree.
Cold: `sync; echo 3 > /proc/sys/vm/drop_caches` before every run (needs
root). The tools run in turn, round after round, each round in the other
order from the last, so that a busy moment hits them alike: the figures are
paired. Each table prints the median wall time of each tool, its fastest
run, the median of the per-round ratios mizutori-scan / rg and
mizutori-scan / floor, the machine's load average, and the share of the
processor time it wanted that its host gave to others ("stolen", a virtual
machine's steal: where it is high the figures say more about the host than
about the tools). The counts of lines
found by mizutori-scan and rg must agree. At the end one summary line a
table, for the closing note. --load N keeps N processes spinning for the
whole measurement (the figures on a machine with that much else to do).
--long-line also times one line of 300 bytes of x and 10 MiB of a, searched
for "a" (written under the first tree's parent).
"""

import argparse
import multiprocessing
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


def usable_processors():
    return len(os.sched_getaffinity(0))


def commands(args, threads, case, tree):
    """(name, argv, count) for one table; count None: not compared."""
    scan_threads = [] if threads == "default" else ["--threads", threads]
    rg_threads = [] if threads == "default" else ["-j", threads]
    scan_case = ["--case"] if case else []
    rg_case = ["-s"] if case else ["-i"]
    cmds = [
        ("mizutori-scan", [args.scan] + scan_threads + scan_case + [args.text, tree], count_scan),
        ("rg", ["rg", "-uuu", "-F", "-c"] + rg_threads + rg_case + [args.text, tree],
         count_per_file),
    ]
    if args.floor:
        floor_threads = str(min(usable_processors(), 12)) if threads == "default" else threads
        cmds.append(("floor", [args.floor, floor_threads, tree], None))
    return cmds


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
    # 0 found, 1 nothing found; mizutori-scan's 3, a run cut short at one of
    # its limits (a file past 65535 lines, as /usr/include holds), is timed
    # as any run. 2 is trouble for both tools.
    if done.returncode not in (0, 1, 3):
        sys.exit("%s failed (%d): %s" % (argv[0], done.returncode, done.stderr.decode()))
    return elapsed, done.stdout


def load():
    return "load %.1f %.1f %.1f" % os.getloadavg()


def cpu_ticks():
    """(busy, stolen) ticks of all processors so far, from /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    user, nice, system = fields[0:3]
    steal = fields[7] if len(fields) > 7 else 0
    return user + nice + system, steal


def stolen_share(before, after):
    """Of the processor time this machine wanted, the share its host gave to
    others (a virtual machine's steal): figures taken with much of it say more
    about the host than about the tools."""
    busy = after[0] - before[0]
    steal = after[1] - before[1]
    return steal / (busy + steal) if busy + steal else 0.0


def measure(title, cmds, runs, cold):
    """Prints one table; returns (medians, ratios to rg and floor, counts agree)."""
    if not cold:
        for _, argv, _ in cmds:
            run(argv, False)
    times = [[] for _ in cmds]
    found = [None] * len(cmds)
    ticks = cpu_ticks()
    for round_ in range(runs):
        order = list(range(len(cmds)))
        if round_ % 2:
            order.reverse()
        for i in order:
            elapsed, out = run(cmds[i][1], cold)
            times[i].append(elapsed)
            if cmds[i][2]:
                found[i] = cmds[i][2](out)
    medians = [statistics.median(t) for t in times]
    names = [c[0] for c in cmds]
    ratios = {}
    for other in ("rg", "floor"):
        if other in names:
            j = names.index(other)
            ratios[other] = statistics.median(a / b for a, b in zip(times[0], times[j]))
    steal = stolen_share(ticks, cpu_ticks())
    print("%s, %d rounds, %s, stolen %.2f:" % (title, runs, load(), steal))
    for i, name in enumerate(names):
        lines = "%6d lines" % found[i] if found[i] is not None else " " * 12
        print("  %-14s %9.1f ms  (min %8.1f)  %s" % (name, medians[i] * 1000, min(times[i]) * 1000,
                                                    lines))
    print("  mizutori-scan / " + ", / ".join("%s x%.2f" % kv for kv in ratios.items()))
    agree = len(set(f for f in found if f is not None)) == 1
    if not agree:
        print("  the counts differ!")
    return medians, ratios, agree, steal


def long_line_file(tree):
    path = os.path.join(os.path.dirname(os.path.abspath(tree.rstrip(os.sep))), "long-line.txt")
    want = b"x" * 300 + b"a" * (10 << 20)
    if not os.path.exists(path) or os.path.getsize(path) != len(want):
        with open(path, "wb") as f:
            f.write(want)
    return path


def spin(_):
    while True:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scan")
    parser.add_argument("trees", nargs="+")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--text", default="Mizutori")
    parser.add_argument("--cache", default="warm,cold", help="warm, cold or both")
    parser.add_argument("--modes", default="case,nocase", help="case, nocase or both")
    parser.add_argument("--threads", default="default,1",
                        help="comma list of thread counts, 'default' and 'all' among them")
    parser.add_argument("--floor", help="the read_floor program, for a floor row")
    parser.add_argument("--long-line", action="store_true")
    parser.add_argument("--load", type=int, default=0, help="processes kept busy meanwhile")
    args = parser.parse_args()

    spinners = None
    if args.load:
        spinners = multiprocessing.Pool(args.load)
        spinners.map_async(spin, range(args.load))
        time.sleep(0.5)
    print(load(), "processors", usable_processors(), "extra load", args.load)
    ok = True
    summary = []
    thread_counts = [str(usable_processors()) if t == "all" else t
                     for t in args.threads.split(",")]
    for tree in args.trees:
        for cache in args.cache.split(","):
            cold = cache == "cold"
            for mode in args.modes.split(","):
                for threads in thread_counts:
                    title = "%s, %s cache, %s, threads %s" % (tree, cache, mode, threads)
                    medians, ratios, agree, steal = measure(
                        title, commands(args, threads, mode == "case", tree), args.runs, cold)
                    ok &= agree
                    summary.append(
                        "| %s | %s | %s | %s | %.0f | %.0f | %s | %.2f | %s | %s | %.2f |" % (
                            tree, cache, mode, threads, medians[0] * 1000, medians[1] * 1000,
                            "%.0f" % (medians[2] * 1000) if len(medians) > 2 else "-",
                            ratios["rg"], "%.2f" % ratios["floor"] if "floor" in ratios else "-",
                            load(), steal))
    if args.long_line:
        path = long_line_file(args.trees[0])
        cmds = [(n, argv, c) for n, argv, c in commands(args, "default", False, path)
                if n != "floor"]
        cmds = [(n, [a if a != args.text else "a" for a in argv], c) for n, argv, c in cmds]
        # rg counts the line; mizutori-scan finds no hit past the 255th byte.
        print("one line of 300 x and 10 MiB of a, searched for \"a\" (counts differ by design):")
        measure("warm cache, long line", cmds, args.runs, False)
    print()
    print("| tree | cache | case | threads | ours ms | rg ms | floor ms | ours/rg | ours/floor"
          " | load | stolen |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for line in summary:
        print(line)
    if spinners:
        spinners.terminate()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
