#!/usr/bin/env python3
"""What a debugger leaves behind, through the GDB server (each figure a median of
rounds that alternate the settings, so drift of a shared machine cancels):

  watch    loop speed with one and with four watchpoints on words the loop never
           accesses so, against none, on one served board: with --where data the
           primary stack's lowest words (in the data pages), with --where code, in
           the last page of code (which the loop's data shares), the address table's
           first words for write watchpoints, its three reserved words (never read)
           for read watchpoints (--kind read, one and three);
  after    a served board after a breakpoint hit, its removal and reinsertion, a
           step and a new client, against an untouched one (two boards, run in turn);
  reload   the server's resident memory after 1, N/10 and N resets, each followed
           by a run from the entry to a routine of the loop.

  tools/bench/debug_costs.py watch|after|reload [--where data|code] [--kind write|read] [--rounds N] [--seconds S] [--resets N]
"""
import argparse
import os
import statistics
import subprocess

from breakpoint_scaling import insert, load_offset, monitor, remove, run_for
from breakpoint_hit import resident_mib, stop, symbol_address
from gdb_round_trip import ROOT, Client, serve


def connect(address):
    client = Client(address)
    client.start_no_ack()
    return client


def watch(args):
    image = args.image
    if args.where == "data":
        first, count = symbol_address(image, "__stack_start"), 4
    elif args.kind == "write":
        first, count = symbol_address(image, "__got_start"), 4
    else:
        first, count = symbol_address(image, "_GLOBAL_OFFSET_TABLE_"), 3
    kind = 2 if args.kind == "write" else 3
    server, address = serve(args.simboard, image)
    try:
        client = connect(address)
        load = load_offset(client)
        run_for(client, 0.5)
        words = [load + first + 4 * k for k in range(count)]
        ratios = {1: [], count: []}
        for _ in range(args.rounds):
            none = run_for(client, args.seconds)
            for n in ratios:
                for w in words[:n]:
                    insert(client, kind, w)
                ratios[n].append(run_for(client, args.seconds) / none)
                for w in words[:n]:
                    remove(client, kind, w)
        for n, r in ratios.items():
            print("%d %s watchpoint%s (%s page) against none: %.3f (%.3f to %.3f, %d rounds)" % (
                n, args.kind, "s" if n > 1 else "", args.where, statistics.median(r), min(r), max(r), len(r)))
    finally:
        server.terminate()
        server.wait()


def after(args):
    where = symbol_address(args.image, "func2")
    untouched, address_a = serve(args.simboard, args.image)
    touched, address_b = serve(args.simboard, args.image)
    try:
        a = connect(address_a)
        b = connect(address_b)
        load = load_offset(b)
        run_for(a, 0.5)
        run_for(b, 0.5)
        # What GDB does at a breakpoint: insert, hit, remove, step, insert, remove; then it goes.
        insert(b, 0, load + where)
        stop(b, b"vCont;c")
        remove(b, 0, load + where)
        stop(b, b"vCont;s:1")
        insert(b, 0, load + where)
        remove(b, 0, load + where)
        b.sock.sendall(b"$D#44")
        b.reply()
        b.sock.close()
        b = connect(address_b)
        ratios = []
        for _ in range(args.rounds):
            rate_a = run_for(a, args.seconds)
            rate_b = run_for(b, args.seconds)
            ratios.append(rate_b / rate_a)
        print("after Z0, a hit, z0, a step, Z0/z0 and a new client, against untouched: %.3f (%.3f to %.3f, %d rounds)" % (
            statistics.median(ratios), min(ratios), max(ratios), len(ratios)))
    finally:
        for s in (untouched, touched):
            s.terminate()
            s.wait()


def reload(args):
    where = symbol_address(args.image, "func2")
    server, address = serve(args.simboard, args.image)
    try:
        client = connect(address)
        load = load_offset(client)
        insert(client, 0, load + where)
        marks = {1, args.resets // 10, args.resets}
        for n in range(1, args.resets + 1):
            monitor(client, "reset")
            stop(client, b"vCont;c")
            if n in marks:
                print("after %6d resets: %.1f MiB resident" % (n, resident_mib(server.pid)), flush=True)
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=("watch", "after", "reload"))
    parser.add_argument("--simboard", default=os.path.join(ROOT, "build", "simboard"))
    parser.add_argument("--image", default=os.path.join(ROOT, "build", "sieve.elf"))
    parser.add_argument("--where", choices=("data", "code"), default="data")
    parser.add_argument("--kind", choices=("write", "read"), default="write")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--resets", type=int, default=10000)
    args = parser.parse_args()
    {"watch": watch, "after": after, "reload": reload}[args.what](args)


if __name__ == "__main__":
    main()
