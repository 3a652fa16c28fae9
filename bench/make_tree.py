#!/usr/bin/env python3
"""Writes the benchmark tree: a deterministic few hundred MB of files to search.

Shift-JIS text with CR LF line ends, LF-ended source-like text, a few files
with long lines, a few binary files, and a rare search text ("mizutori" in
three letter cases) placed only where every tool sees the same lines: within
the first 200 bytes of a line, never in a binary file, and fewer than 4000
times in all. No file has 65535 lines. The same arguments always give the
same bytes.

    make_tree.py OUTDIR [--mb 300] [--files N]
    make_tree.py OUTDIR --small N

--small writes N small files instead (100 to 400 bytes of source-like
text each, 1000 to a directory, 100 directories to a parent): the tree
where the cost of opening, listing and handing files over is all there is.

Writes OUTDIR.expected beside the tree with the number of lines holding each
form.
"""

import argparse
import math
import os
import random
import shutil

NEEDLES = ["Mizutori", "mizutori", "MIZUTORI"]

JAPANESE_WORDS = (
    "検索 文字列 指定 ディレクトリ ファイル 結果 表示 行 水鳥 池 朝 霧 春 夏 秋 冬 "
    "会議 資料 報告 予定 変更 確認 お願い します ました です ます こと もの ため "
    "東京 大阪 名古屋 札幌 福岡 今日 明日 昨日 時間 場所 連絡 先生 学生 会社 "
    "ソフト 表 能 構 十 申 ソース プログラム データ 設定 "
).split()

SOURCE_WORDS = (
    "int char void static const return if else for while switch case break "
    "struct unsigned long size_t buffer length index count result value "
    "ReadLine WriteFile OpenDir CloseHandle TRUE FALSE NULL hWnd lParam "
    "memcpy strlen printf // /* */ { } ( ) ; = == != < > + - * & |"
).split()


def japanese_line(rng):
    words = [rng.choice(JAPANESE_WORDS) for _ in range(rng.randint(3, 18))]
    line = "".join(words)
    if rng.random() < 0.3:
        line = "  " + line + "。"
    return line.encode("cp932")


def source_line(rng):
    indent = " " * (2 * rng.randint(0, 4))
    words = [rng.choice(SOURCE_WORDS) for _ in range(rng.randint(1, 12))]
    return (indent + " ".join(words)).encode("ascii")


def long_line(rng):
    parts = [rng.choice(SOURCE_WORDS) for _ in range(rng.randint(200, 1500))]
    return ",".join(parts).encode("ascii")


class Writer:
    def __init__(self, rng, needle_rate):
        self.rng = rng
        self.needle_rate = needle_rate
        self.counts = {n: 0 for n in NEEDLES}

    def maybe_needle(self, line):
        """Puts the search text into about one line in needle_rate, near
        the line's start so that it lies within its first 200 bytes."""
        if self.rng.random() >= self.needle_rate:
            return line
        needle = self.rng.choice(NEEDLES)
        self.counts[needle] += 1
        cut = min(len(line), self.rng.randint(0, 100))
        # Keep a double-byte character whole at the cut.
        head = line[:cut]
        try:
            head.decode("cp932")
        except UnicodeDecodeError:
            head = line[: cut - 1]
        return head + needle.encode("ascii") + b" " + line[len(head):]


def write_text(path, size, make_line, end, writer):
    out = bytearray()
    lines = 0
    while len(out) < size and lines < 60000:
        out += writer.maybe_needle(make_line(writer.rng))
        out += end
        lines += 1
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


def write_binary(path, size, rng):
    data = rng.randbytes(size)
    with open(path, "wb") as f:
        f.write(data)
    return size


def write_small(outdir, count, rng):
    # About 1500 hits, as in the other tree.
    writer = Writer(rng, 1500 / (count * 5))
    total = 0
    for index in range(count):
        where = os.path.join(outdir, "d%03d" % (index // 100000), "d%05d" % (index // 1000))
        if index % 1000 == 0:
            os.makedirs(where, exist_ok=True)
        size = rng.randint(100, 400)
        total += write_text(os.path.join(where, "f%07d.c" % index), size, source_line, b"\n", writer)
    return total, writer


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--mb", type=int, default=300, help="about how many MB to write")
    parser.add_argument("--seed", type=int, default=1996)
    parser.add_argument("--files", type=int, default=0,
                        help="about how many files (smaller files for more); default about 15 per MB")
    parser.add_argument("--small", type=int, default=0, help="this many small files instead")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    if args.small:
        if os.path.exists(args.outdir):
            shutil.rmtree(args.outdir)
        total, writer = write_small(args.outdir, args.small, rng)
        with open(args.outdir.rstrip(os.sep) + ".expected", "w") as f:
            for needle in NEEDLES:
                f.write("%s %d\n" % (needle, writer.counts[needle]))
        print("%d files, %d bytes, hits %s" % (args.small, total, writer.counts))
        return
    # About 1500 hits in the whole tree whatever its size.
    average_line = 45
    needle_rate = 1500 / (args.mb * 1024 * 1024 / average_line)
    writer = Writer(rng, needle_rate)

    if os.path.exists(args.outdir):
        shutil.rmtree(args.outdir)
    os.makedirs(args.outdir)
    total = 0
    budget = args.mb * 1024 * 1024
    index = 0
    dirs = [args.outdir]
    # File sizes are log-normal around exp(mu + sigma^2 / 2).
    sigma = 1.2
    mu = 10.5 if not args.files else math.log(budget / args.files) - sigma * sigma / 2
    while total < budget:
        if rng.random() < 0.08 or len(dirs) == 1:
            parent = rng.choice(dirs)
            if parent.count(os.sep) - args.outdir.count(os.sep) < 6:
                child = os.path.join(parent, "dir%03d" % len(dirs))
                os.makedirs(child)
                dirs.append(child)
        where = rng.choice(dirs)
        kind = rng.random()
        size = int(rng.lognormvariate(mu, sigma))
        size = max(200, min(size, 2 * 1024 * 1024))
        if kind < 0.45:
            name = "doc%05d.txt" % index
            total += write_text(os.path.join(where, name), size, japanese_line, b"\r\n", writer)
        elif kind < 0.93:
            name = "src%05d.c" % index
            total += write_text(os.path.join(where, name), size, source_line, b"\n", writer)
        elif kind < 0.98:
            name = "long%05d.js" % index
            total += write_text(os.path.join(where, name), size, long_line, b"\n", writer)
        else:
            name = "data%05d.bin" % index
            total += write_binary(os.path.join(where, name), min(size, 256 * 1024), rng)
        index += 1

    with open(args.outdir.rstrip(os.sep) + ".expected", "w") as f:
        for needle in NEEDLES:
            f.write("%s %d\n" % (needle, writer.counts[needle]))
    print("%d files, %d bytes, %d directories, hits %s" % (index, total, len(dirs), writer.counts))


if __name__ == "__main__":
    main()
