#!/usr/bin/env python3
"""Times mizutori-scan with the workers reading through the kernel's ring
against the same program reading plainly (MIZUTORI_IO=plain) and against
ripgrep, warm, in turn round after round; prints the medians of wall time
and of processor time (user + system), the ratios, and the load average
before and after. With --load N, N processes spin meanwhile.

    python3 bench/io_compare.py build/mizutori-scan /usr/include /usr/share
"""
import argparse
import os
import resource
import statistics
import subprocess
import time


def timed(cmd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scan")
    parser.add_argument("trees", nargs="+")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--load", type=int, default=0)
    parser.add_argument("--text", default="zzzznothing")
    args = parser.parse_args()

    spinners = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.load)]
    try:
        print("load average before:", open("/proc/loadavg").read().strip())
        ring = dict(os.environ)
        ring.pop("MIZUTORI_IO", None)
        plain = dict(os.environ, MIZUTORI_IO="plain")
        for tree in args.trees:
            tools = {
                "ring": ([args.scan, args.text, tree], ring),
                "plain": ([args.scan, args.text, tree], plain),
                "rg": (["rg", "-uuu", "-F", "-c", args.text, tree], ring),
            }
            for cmd, env in tools.values():
                timed(cmd, env)
            times = {name: [] for name in tools}
            for round_ in range(args.runs):
                order = list(tools.items())
                if round_ % 2:
                    order.reverse()
                for name, (cmd, env) in order:
                    times[name].append(timed(cmd, env))
            med = {n: (statistics.median(w for w, _ in t), statistics.median(c for _, c in t))
                   for n, t in times.items()}
            row = "  ".join(f"{n} {w * 1000:7.1f} ms (cpu {c * 1000:6.1f})" for n, (w, c) in med.items())
            print(f"{tree}: {row}  ring/plain {med['ring'][0] / med['plain'][0]:.2f}"
                  f"  ring/rg {med['ring'][0] / med['rg'][0]:.2f}")
        print("load average after:", open("/proc/loadavg").read().strip())
    finally:
        for s in spinners:
            s.kill()


if __name__ == "__main__":
    main()
