#!/usr/bin/env python3
"""Server cost of a breakpoint hit as GDB takes one: serves the image with a
breakpoint on a routine the loop calls once per pass, then times, over a raw socket,
the cycle GDB runs at each hit (remove the breakpoint, step, insert it, continue to
the next hit) against a plain continue from hit to hit. Prints the median of each and
their difference, the step-and-reinsert part of a hit; and the server's resident
memory after the first and the last cycle.

  tools/bench/breakpoint_hit.py [--simboard PATH] [--image ELF] [--routine NAME] [--hits N]
"""
import os
import statistics
import subprocess
import sys
import time

from gdb_round_trip import attached, bench_arguments


def symbol_address(image, name):
    nm = subprocess.run(["arm-none-eabi-nm", image], capture_output=True, text=True)
    if nm.returncode != 0:
        sys.exit("%s: %s" % (os.path.basename(sys.argv[0]), nm.stderr.strip()))
    for line in nm.stdout.split("\n"):
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    sys.exit("%s: no symbol %s in %s" % (os.path.basename(sys.argv[0]), name, image))


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def stop(client, payload):
    answer = client.ask(payload)
    if not answer.startswith(b"T05"):
        raise RuntimeError("%s ended in %r" % (payload.decode(), answer))


def timed(cycle, hits):
    times = []
    for _ in range(hits):
        begin = time.perf_counter_ns()
        cycle()
        times.append((time.perf_counter_ns() - begin) / 1e6)
    return statistics.median(times)


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--routine", default="func2")
    parser.add_argument("--hits", type=int, default=2000)
    args = parser.parse_args()

    load = 0x20000  # simboard serve's default load address
    where = b"%x" % (load + symbol_address(args.image, args.routine))
    with attached(args) as (server, client):
        client.ask(b"Hc1")
        if client.ask(b"Z0," + where + b",4") != b"OK":
            raise RuntimeError("the breakpoint was refused")
        stop(client, b"vCont;c")

        def gdb_hit():
            client.ask(b"z0," + where + b",4")
            stop(client, b"vCont;s:1")
            client.ask(b"Z0," + where + b",4")
            stop(client, b"vCont;c")

        def continue_only():
            stop(client, b"vCont;c")

        gdb_hit()
        first = resident_mib(server.pid)
        with_step = timed(gdb_hit, args.hits)
        plain = timed(continue_only, args.hits)
        last = resident_mib(server.pid)
    print("%d hits at %s: remove, step, insert, continue %.3f ms; continue alone %.3f ms; "
          "the step and reinsert %.3f ms" % (args.hits, args.routine, with_step, plain, with_step - plain))
    print("server resident memory: %.1f MiB after the first hit, %.1f MiB after %d" % (first, last, 2 * args.hits + 1))


if __name__ == "__main__":
    main()
