#!/usr/bin/env python3
"""Loop speed under a collecting tracepoint, through the GDB server: serves the image
on a free loopback port, lets the loop run, then in turn, round after round,
continues for a while without tracing and with a tracepoint on func2 (one hit per
pass) collecting mcount, plot1, plot2 and the registers, as GDB defines it
(QTinit, QTDP, QTStart), interrupts and counts the passes the board made (monitor
passes). Prints the median speeds and the median of each round's ratio. With
--frames N it then traces until the buffer holds N frames and prints the server's
resident memory before and after.

  tools/bench/trace_speed.py [--simboard PATH] [--image ELF] [--rounds N] [--seconds S] [--frames N]
"""
import statistics

from breakpoint_hit import resident_mib, symbol_address
from breakpoint_scaling import into_the_loop, run_for
from gdb_round_trip import attached, bench_arguments

# Registers r0..r15 and cpsr (GDB's number 25): the mask of `collect $regs`.
REGISTER_MASK = (1 << 16) - 1 | 1 << 25


def define_tracepoint(client, image, load):
    at = load + symbol_address(image, "func2")
    client.ask_ok(b"QTinit")
    client.ask_ok(b"QTDP:1:%x:E:0:0-" % at)
    client.ask_ok(b"QTDP:-1:%x:R%x" % (at, REGISTER_MASK) + b"".join(
        b"M-1,%x,%x" % (load + symbol_address(image, name), size)
        for name, size in (("mcount", 4), ("plot1", 2), ("plot2", 2))))


def frames(client):
    status = client.ask(b"qTStatus").decode()
    return int(status.split("tframes:")[1].split(";")[0], 16)


def traced_run(client, seconds):
    client.ask_ok(b"QTStart")
    rate = run_for(client, seconds)
    client.ask_ok(b"QTStop")
    return rate


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=1.0, help="run time of each setting")
    parser.add_argument("--frames", type=int, default=0, help="then trace until the buffer holds this many")
    args = parser.parse_args()

    plain, traced, ratios = [], [], []
    with attached(args) as (server, client):
        load = into_the_loop(client)
        define_tracepoint(client, args.image, load)
        for _ in range(args.rounds):
            plain.append(run_for(client, args.seconds))
            traced.append(traced_run(client, args.seconds))
            ratios.append(traced[-1] / plain[-1])
        if args.frames:
            define_tracepoint(client, args.image, load)  # an empty buffer
            before = resident_mib(server.pid)
            client.ask_ok(b"QTStart")
            while frames(client) < args.frames:
                run_for(client, 0.5)
            client.ask_ok(b"QTStop")
            held = frames(client)
            after = resident_mib(server.pid)

    print("passes per second (median of %d rounds of %.1f s per setting)" % (args.rounds, args.seconds))
    print("  no tracepoint            %8.0f/s" % statistics.median(plain))
    print("  collecting tracepoint    %8.0f/s" % statistics.median(traced))
    print("  ratio, round by round    %.3f (%.3f to %.3f)" % (statistics.median(ratios), min(ratios), max(ratios)))
    if args.frames:
        print("server resident memory: %.1f MiB before tracing, %.1f MiB with %d frames (%.1f bytes a frame)" % (
            before, after, held, (after - before) * (1 << 20) / held))


if __name__ == "__main__":
    main()
