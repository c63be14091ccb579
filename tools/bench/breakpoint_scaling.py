#!/usr/bin/env python3
"""Loop speed under breakpoints and a watchpoint, through the GDB server: serves the
image on a free loopback port, lets the loop run, then for each setting (0, 1, 10 or
100 breakpoints, with and without one write watchpoint) inserts them, continues for a
while, interrupts, removes them, and counts the passes the board made (monitor
passes). The breakpoints lie off the executed path (the start-up code, run once
before main); the watchpoint on a word of free RAM that nothing writes. Settings
run in turn, round after round, and each round's speeds are taken relative to its
own setting without any, so drift of a shared machine cancels.

  tools/bench/breakpoint_scaling.py [--simboard PATH] [--image ELF] [--rounds N] [--seconds S]
"""
import statistics
import time

from gdb_round_trip import attached, bench_arguments

BREAKPOINT_COUNTS = (0, 1, 10, 100)
FIRST_BREAKPOINT = 0x04  # image offsets of the start-up code, 4 bytes apart
WATCHED = 0xff0000       # free RAM near the top, never written by the image


def monitor(client, command):
    client.sock.sendall(b"$qRcmd,%s#%02x" % (command.encode().hex().encode(),
                                           sum(b"qRcmd," + command.encode().hex().encode()) % 256))
    text = b""
    while True:
        reply = client.reply()
        if reply == b"OK":
            return text.decode()
        if reply.startswith(b"O"):
            text += bytes.fromhex(reply[1:].decode())
        else:
            raise RuntimeError("monitor %s: %r" % (command, reply))


def passes(client):
    return int(monitor(client, "passes").split()[0])


def load_offset(client):
    reply = client.ask(b"qOffsets").decode()  # Text=L;Data=L;Bss=L
    return int(reply.split(";")[0].split("=")[1], 16)


def into_the_loop(client):
    """Runs the image through its start-up into the loop; returns its load offset."""
    load = load_offset(client)
    run_for(client, 0.5)
    return load


def run_for(client, seconds):
    """Continues, interrupts after `seconds`, and returns the passes made per second."""
    before = passes(client)
    client.sock.sendall(b"$c#63")
    began = time.perf_counter()
    time.sleep(seconds)
    client.sock.sendall(b"\x03")
    stop = client.reply()
    elapsed = time.perf_counter() - began
    if not stop.startswith(b"T"):
        raise RuntimeError("unexpected stop %r" % stop)
    return (passes(client) - before) / elapsed


def insert(client, kind, address, length=4):
    client.ask_ok(b"Z%d,%x,%d" % (kind, address, length))


def remove(client, kind, address, length=4):
    client.ask_ok(b"z%d,%x,%d" % (kind, address, length))


def measure(client, load, count, watch, seconds):
    breakpoints = [load + FIRST_BREAKPOINT + 4 * k for k in range(count)]
    for address in breakpoints:
        insert(client, 0, address)
    if watch:
        insert(client, 2, WATCHED)
    rate = run_for(client, seconds)
    for address in breakpoints:
        remove(client, 0, address)
    if watch:
        remove(client, 2, WATCHED)
    return rate


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=1.0, help="run time of each setting")
    args = parser.parse_args()

    settings = [(count, watch) for watch in (False, True) for count in BREAKPOINT_COUNTS]
    ratios = {s: [] for s in settings}
    speeds = {s: [] for s in settings}
    with attached(args) as (_, client):
        load = into_the_loop(client)
        for _ in range(args.rounds):
            rates = {s: measure(client, load, s[0], s[1], args.seconds) for s in settings}
            for s in settings:
                speeds[s].append(rates[s])
                ratios[s].append(rates[s] / rates[(0, False)])

    print("passes per second, and relative to no breakpoint and no watchpoint in the same round")
    print("(median, min to max of %d rounds of %.1f s per setting)" % (args.rounds, args.seconds))
    for count, watch in settings:
        r = ratios[(count, watch)]
        print("%3d breakpoints%-16s %8.0f/s   %.3f (%.3f to %.3f)" % (
            count, ", one watchpoint" if watch else "", statistics.median(speeds[(count, watch)]),
            statistics.median(r), min(r), max(r)))
    for count in BREAKPOINT_COUNTS:
        r = [w / n for w, n in zip(speeds[(count, True)], speeds[(count, False)])]
        print("one watchpoint against none, %3d breakpoints: %.3f (%.3f to %.3f)" % (
            count, statistics.median(r), min(r), max(r)))


if __name__ == "__main__":
    main()
