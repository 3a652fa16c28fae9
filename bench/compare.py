#!/usr/bin/env python3
"""Times mizutori-scan against ripgrep and the read floors on trees, warm and cold.

    compare.py SCAN TREE... [--runs 5] [--text Mizutori] [--cache warm,cold]
               [--modes case,nocase] [--threads LIST] [--floor READ_FLOOR]
               [--long-line] [--load LIST]

For each tree, each load of --load (a comma list of numbers of processes kept
spinning meanwhile, "max" for the processors less one; default 0), each case
mode and each thread count of --threads (a comma list of numbers, "default"
for each tool's own choice and "all" for the processors this process may
use; default "default,1"), one table of

    mizutori-scan [--threads N] [--case] TEXT TREE
    rg -uuu -F -c [-j N] [-s|-i] TEXT TREE       (reads everything, as we do)
    read_floor N TREE                            (with --floor: open, pread, close)
    read_floor --uring N TREE                    (with --floor: through a ring each)

The floors list the tree on one thread and then read every file on N
threads, nothing else; each prints the time of its reading alone, which is
shown beside its wall time ("read"). Warm: one untimed run of each first,
then the page cache keeps the tree. Cold: `sync; echo 3 >
/proc/sys/vm/drop_caches` before every run (needs root). The tools run in
turn, round after round, each round in the other order from the last, so
that a busy moment hits them alike: the figures are paired. Each table
prints each tool's median wall time, its fastest run, its median processor
time (user + system) and its peak memory, the medians of the per-round
ratios mizutori-scan / rg and mizutori-scan / each floor, the machine's load
average, the share of the processor time it wanted that its host gave to
others ("stolen", a virtual machine's steal: where it is high the figures
say more about the host than about the tools), and the processors that
others than the tools timed kept busy meanwhile ("others": the spinning
processes of --load among them). The counts of lines found by mizutori-scan
and rg must agree. At the end one summary line a table, for the closing
note. --long-line also times one line of 300 bytes of x and 10 MiB of a,
searched for "a" (written into a folder beside the first tree).
"""

import argparse
import multiprocessing
import os
import statistics
import subprocess
import sys
import tempfile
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
        cmds.append(("ring floor", [args.floor, "--uring", floor_threads, tree], None))
    return cmds


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


class Run:
    """One run of a tool: its wall and processor time (user + system) in
    seconds and what it printed."""

    def __init__(self, argv, cold):
        if cold:
            drop_caches()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            child = subprocess.Popen(argv, stdout=out, stderr=err)
            _, status, usage = os.wait4(child.pid, 0)
            self.wall = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            self.out = out.read()
            err.seek(0)
            errors = err.read()
        self.cpu = usage.ru_utime + usage.ru_stime
        # 0 found, 1 nothing found; mizutori-scan's 3, a run cut short at one
        # of its limits (a file past 65535 lines, as /usr/include holds), is
        # timed as any run. 2 is trouble for both tools.
        if child.returncode not in (0, 1, 3):
            sys.exit("%s failed (%d): %s" % (argv[0], child.returncode, errors.decode()))


def peak_mb(argv):
    """The tool's peak memory in one run of its own, under GNU time: a child
    of this process would count this process's memory too, which it shares
    until it starts the tool. None without /usr/bin/time."""
    if not os.path.exists("/usr/bin/time"):
        return None
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    return int(done.stderr.split()[-1]) / 1024


def floor_read_ms(out):
    """The reading alone, as read_floor prints it."""
    marker = b"read in "
    at = out.rfind(marker)
    return float(out[at + len(marker):].split()[0]) if at >= 0 else None


def load():
    return "load %.1f %.1f %.1f" % os.getloadavg()


def cpu_ticks():
    """(busy, stolen) ticks of all processors so far, from /proc/stat."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    user, nice, system, _, _, irq, softirq = fields[0:7]
    steal = fields[7] if len(fields) > 7 else 0
    return user + nice + system + irq + softirq, steal


TICK = os.sysconf("SC_CLK_TCK")


class Machine:
    """What the machine did meanwhile: of the processor time it wanted, the
    share its host gave to others (a virtual machine's steal), and the
    processors that others than the tools timed kept busy."""

    def __init__(self):
        self.ticks = cpu_ticks()
        self.start = time.perf_counter()
        self.tools = 0.0  # processor time of the runs timed

    def stolen(self):
        busy, steal = (a - b for a, b in zip(cpu_ticks(), self.ticks))
        return steal / (busy + steal) if busy + steal else 0.0

    def others(self):
        busy = (cpu_ticks()[0] - self.ticks[0]) / TICK
        return max(0.0, busy - self.tools) / (time.perf_counter() - self.start)


def measure(title, cmds, runs, cold):
    """Prints one table; returns its figures."""
    if not cold:
        for _, argv, _ in cmds:
            Run(argv, False)
    peaks = [peak_mb(argv) for _, argv, _ in cmds]
    done = [[] for _ in cmds]
    found = [None] * len(cmds)
    machine = Machine()
    for round_ in range(runs):
        order = list(range(len(cmds)))
        if round_ % 2:
            order.reverse()
        for i in order:
            one = Run(cmds[i][1], cold)
            machine.tools += one.cpu
            done[i].append(one)
            if cmds[i][2]:
                found[i] = cmds[i][2](one.out)
    names = [c[0] for c in cmds]
    figures = {"stolen": machine.stolen(), "others": machine.others(), "load": load()}
    for i, name in enumerate(names):
        figures[name] = {
            "ms": statistics.median(r.wall for r in done[i]) * 1000,
            "min": min(r.wall for r in done[i]) * 1000,
            "cpu": statistics.median(r.cpu for r in done[i]) * 1000,
            "mb": peaks[i] if peaks[i] is not None else float("nan"),
        }
        reads = [floor_read_ms(r.out) for r in done[i]] if cmds[i][2] is None else []
        if reads and None not in reads:
            figures[name]["read"] = statistics.median(reads)
            figures[name]["read ratio"] = statistics.median(
                a.wall * 1000 / b for a, b in zip(done[0], reads))
        if i:
            figures[name]["ratio"] = statistics.median(
                a.wall / b.wall for a, b in zip(done[0], done[i]))
    print("%s, %d rounds, %s, stolen %.2f, others %.1f processors:" % (
        title, runs, figures["load"], figures["stolen"], figures["others"]))
    for i, name in enumerate(names):
        f = figures[name]
        lines = "%6d lines" % found[i] if found[i] is not None else " " * 12
        read = "  read %7.1f ms" % f["read"] if "read" in f else ""
        print("  %-14s %9.1f ms  (min %8.1f)  cpu %8.1f ms  %5.1f MB  %s%s" % (
            name, f["ms"], f["min"], f["cpu"], f["mb"], lines, read))
    print("  mizutori-scan / " + ", / ".join(
        "%s x%.2f" % (n, figures[n]["ratio"]) for n in names[1:]) + "".join(
        ", / %s's reading x%.2f" % (n, figures[n]["read ratio"]) for n in names
        if "read ratio" in figures[n]))
    figures["agree"] = len(set(f for f in found if f is not None)) == 1
    if not figures["agree"]:
        print("  the counts differ!")
    return figures


def long_line_tree(tree):
    """A folder beside the first tree holding the one long line (mizutori-scan
    searches folders, not files)."""
    folder = os.path.join(os.path.dirname(os.path.abspath(tree.rstrip(os.sep))), "long-line")
    path = os.path.join(folder, "long-line.txt")
    want = b"x" * 300 + b"a" * (10 << 20)
    if not os.path.exists(path) or os.path.getsize(path) != len(want):
        os.makedirs(folder, exist_ok=True)
        with open(path, "wb") as f:
            f.write(want)
    return folder


def spin(_):
    while True:
        pass


class Spinners:
    """N processes kept spinning, as long as the object lives."""

    def __init__(self, count):
        self.pool = None
        if count:
            self.pool = multiprocessing.Pool(count)
            self.pool.map_async(spin, range(count))
            time.sleep(0.5)

    def stop(self):
        if self.pool:
            self.pool.terminate()
            self.pool.join()


def summary_line(tree, cache, mode, threads, spinning, f):
    ours, rg = f["mizutori-scan"], f["rg"]
    cells = [tree, cache, mode, threads, str(spinning), "%.0f" % ours["ms"], "%.0f" % rg["ms"],
             "%.2f" % rg["ratio"], "%.0f / %.0f" % (ours["cpu"], rg["cpu"]),
             "%.1f / %.1f" % (ours["mb"], rg["mb"])]
    for name in ("floor", "ring floor"):
        if name in f:
            cells.append("%.0f (%.0f)" % (f[name]["ms"], f[name].get("read", float("nan"))))
            cells.append("%.2f (%.2f)" % (f[name]["ratio"], f[name].get("read ratio", float("nan"))))
        else:
            cells += ["-", "-"]
    cells += ["%.2f" % f["stolen"], "%.1f" % f["others"], f["load"]]
    return "| " + " | ".join(cells) + " |"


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
    parser.add_argument("--floor", help="the read_floor program, for the floor rows")
    parser.add_argument("--long-line", action="store_true")
    parser.add_argument("--load", default="0",
                        help="comma list of processes kept busy meanwhile, 'max' for the "
                             "processors less one")
    args = parser.parse_args()

    most = max(usable_processors() - 1, 0)
    loads = [most if n == "max" else int(n) for n in args.load.split(",")]
    print(load(), "processors", usable_processors(), "loads", loads)
    ok = True
    summary = []
    thread_counts = [str(usable_processors()) if t == "all" else t
                     for t in args.threads.split(",")]
    for spinning in loads:
        spinners = Spinners(spinning)
        try:
            for tree in args.trees:
                for cache in args.cache.split(","):
                    cold = cache == "cold"
                    for mode in args.modes.split(","):
                        for threads in thread_counts:
                            title = "%s, %s cache, %s, threads %s, %d spinning" % (
                                tree, cache, mode, threads, spinning)
                            f = measure(title, commands(args, threads, mode == "case", tree),
                                        args.runs, cold)
                            ok &= f["agree"]
                            summary.append(summary_line(tree, cache, mode, threads, spinning, f))
            if args.long_line and spinning == loads[0]:
                path = long_line_tree(args.trees[0])
                cmds = [(n, argv, c) for n, argv, c in commands(args, "default", False, path)
                        if "floor" not in n]
                cmds = [(n, [a if a != args.text else "a" for a in argv], c) for n, argv, c in cmds]
                # rg counts the line; mizutori-scan finds no hit past the 255th byte.
                print("one line of 300 x and 10 MiB of a, searched for \"a\" "
                      "(counts differ by design):")
                measure("warm cache, long line", cmds, args.runs, False)
        finally:
            spinners.stop()
    print()
    print("| tree | cache | case | threads | spinning | ours ms | rg ms | ours/rg"
          " | cpu ms ours / rg | peak MB ours / rg | floor ms (reading) | ours/floor (/reading)"
          " | ring floor ms (reading) | ours/ring floor (/reading) | stolen | others | load |")
    print("|" + "---|" * 17)
    for line in summary:
        print(line)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
