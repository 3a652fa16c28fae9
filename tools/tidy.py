#!/usr/bin/env python3
"""clang-tidy over the sources of a compile_commands.json that lie in the
given folders of the tree, as many at a time as there are cores.

A source that passed is remembered by what clang-tidy saw of it: its
preprocessed text (the headers it includes with it), its compile command,
the checks of .clang-tidy and clang-tidy's version. A source whose record is
in the cache passes without being checked again, so that a run over an
unchanged tree costs only the preprocessing. Only passes are kept: a finding
shows on every run until it is fixed.

    tidy.py BUILD_DIR ROOT FOLDER...
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.environ.get("MIZUTORI_TIDY_CACHE") or os.path.join(base, "mizutori-tidy")


def preprocessed(entry):
    """The source as the compiler sees it, or None when it cannot be had."""
    args = shlex.split(entry["command"])
    # Drop the output, compile to preprocessed text on stdout instead.
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            continue
        out.append(arg)
    result = subprocess.run(out + ["-E", "-o", "-"], cwd=entry["directory"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return result.stdout if result.returncode == 0 else None


def check(entry, build, salt, cache):
    text = preprocessed(entry)
    key = None
    if text is not None:
        digest = hashlib.sha256(salt)
        digest.update(entry["command"].encode())
        digest.update(text)
        key = os.path.join(cache, digest.hexdigest())
        if os.path.exists(key):
            return entry["file"], True, None, ""
    result = subprocess.run(["clang-tidy", "-quiet", "-p", build, entry["file"]],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    passed = result.returncode == 0
    if passed and key:
        with open(key, "w", encoding="utf-8") as mark:
            mark.write(entry["file"] + "\n")
    # clang-tidy tells how many warnings it left out of other code: noise.
    report = "\n".join(line for line in result.stdout.decode(errors="replace").splitlines()
                       if not line.endswith("warnings generated.")
                       and not line.endswith("warning generated."))
    return entry["file"], False, passed, report


def main():
    build, root, folders = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3:]
    prefixes = tuple(os.path.join(root, folder) + os.sep for folder in folders)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = [e for e in json.load(commands) if os.path.realpath(e["file"]).startswith(prefixes)]
    version = subprocess.run(["clang-tidy", "--version"], stdout=subprocess.PIPE,
                             check=True).stdout
    with open(os.path.join(root, ".clang-tidy"), "rb") as config:
        salt = version + config.read()
    cache = cache_dir()
    os.makedirs(cache, exist_ok=True)

    failed = 0
    remembered = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for source, known, passed, report in pool.map(lambda e: check(e, build, salt, cache),
                                                      entries):
            if known:
                remembered += 1
                continue
            if report.strip():
                print(report)
            if not passed:
                failed += 1
                print("FAILED: " + source)
    print(f"{len(entries)} sources, {remembered} unchanged since they passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
