#!/usr/bin/env python3
"""Paired whole-process timing of two commands: A and B run in turn (A B A B ...)
after a warm-up, and each pair gives the ratio time(A)/time(B), so a comparison
holds while a shared machine's speed drifts. Prints the median, minimum and
maximum of each command's user+system seconds, wall seconds and peak resident
memory, and of the per-pair ratios.

  paired_runs.py [-n PAIRS] [--warmup N] -a 'COMMAND A' -b 'COMMAND B'

A command is one string split as a shell splits words; its output is discarded.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) not in (0,):
        print(f"warning: {argv[0]} exited with status {os.waitstatus_to_exitcode(status)}", file=sys.stderr)
    return {"cpu": usage.ru_utime + usage.ru_stime, "wall": wall, "rss_kib": usage.ru_maxrss}


def spread(values, unit=""):
    return f"median {statistics.median(values):.4g}{unit}  min {min(values):.4g}{unit}  max {max(values):.4g}{unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=7, help="counted pairs (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="uncounted pairs first (default 1)")
    parser.add_argument("-a", required=True, help="command A")
    parser.add_argument("-b", required=True, help="command B")
    args = parser.parse_args()
    a, b = shlex.split(args.a), shlex.split(args.b)

    for _ in range(args.warmup):
        run_once(a)
        run_once(b)
    runs = {"A": [], "B": []}
    for _ in range(args.n):
        runs["A"].append(run_once(a))
        runs["B"].append(run_once(b))

    print(f"A: {args.a}\nB: {args.b}\npairs: {args.n}")
    for name in ("A", "B"):
        r = runs[name]
        print(f"{name} cpu s   {spread([x['cpu'] for x in r])}")
        print(f"{name} wall s  {spread([x['wall'] for x in r])}")
        print(f"{name} rss KiB {spread([x['rss_kib'] for x in r])}")
    for figure in ("cpu", "wall"):
        ratios = [x[figure] / y[figure] for x, y in zip(runs["A"], runs["B"])]
        print(f"A/B {figure:4}    {spread(ratios)}")


if __name__ == "__main__":
    main()
