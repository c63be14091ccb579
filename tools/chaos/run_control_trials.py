#!/usr/bin/env python3
"""Counted trials of the board's run control over the raw protocol, each the pattern
a debugger user hit, repeated N times on a board served with both cores, free-running
unless --deterministic (non-stop-reset, non-stop-reverse and interrupt-latency's
reverse continue always take turns):

  early-interrupt N   0x03 sent 1 ms before vCont;c (GDB's Ctrl-C right after
                      `continue`): counts resumes the interrupt did not stop
  step-over N         a breakpoint in each core's loop; at each stop GDB's step over
                      it (remove, step the thread alone, insert, continue), the other
                      core's breakpoint removed and put back at random: counts steps
                      answered by the other thread and stops where nothing is inserted
  stale-stop N        both cores stopped at their breakpoints, the client drops; the
                      next one, which inserted nothing, must hear of no breakpoint
  non-stop-reset N    non-stop, both threads continued, `monitor reset`: both must be
                      told stopped and the next client served
  non-stop-reverse N  non-stop, bs or bc of a stopped thread, the other one stopped or
                      running: each told by one notification of its thread, no reply
  interrupt-latency N Ctrl-C during costly breakpoint conditions and during a reverse
                      continue, and a client connecting meanwhile: how soon each is
                      answered

  tools/chaos/run_control_trials.py TRIAL [N] [--simboard PATH] [--image ELF] [--seed S]
                              [--deterministic]
"""
import os
import random
import sys
import time

from chaos_session import LOAD, Connection, parse_stop, symbols, thread_of
from trials import run_trials, serve



def attach(address, non_stop=False):
    c = Connection(address)
    c.ask("qSupported:multiprocess+;swbreak+;hwbreak+;vContSupported+")
    c.ask("QStartNoAckMode")
    if non_stop:
        c.ask("QNonStop:1")
    first = c.ask("?")
    return c, first


def stop_of(packet):
    stop = parse_stop(packet or "")
    if stop is None:
        return None
    signal, fields = stop
    return signal, thread_of(fields.get("thread", "0")), int(fields.get("0f", "0"), 16), fields


def early_interrupt(args, count):
    server, address = serve(args)
    lost = 0
    try:
        c, _ = attach(address)
        for _ in range(count):
            c.interrupt()
            time.sleep(0.001)
            c.send("vCont;c")
            answer = c.reply(5)
            if answer is None:
                lost += 1
                c.interrupt()
                answer = c.reply(5)
            if answer is None or not answer.startswith("T"):
                sys.exit("run_control_trials: the board did not stop at all (%r)" % answer)
    finally:
        server.terminate()
        server.wait()
    print("early-interrupt: %d of %d interrupts sent 1 ms before vCont;c lost" % (lost, count))
    return lost == 0


def breakpoint_sites(args):
    table = symbols(args.image)
    return {1: LOAD + table["func2"], 2: LOAD + table["background"] + 0x3c}


def step_over(args, count):
    rng = random.Random(args.seed)
    server, address = serve(args)
    sites = breakpoint_sites(args)
    misdelivered = stale = 0
    try:
        c, _ = attach(address)
        inserted = set()

        def insert(address):
            c.ask("Z0,%x,4" % address)
            inserted.add(address)

        def remove(address):
            c.ask("z0,%x,4" % address)
            inserted.discard(address)

        for address in sites.values():
            insert(address)
        for _ in range(count):
            for address in sites.values():
                if address not in inserted:
                    insert(address)
            stop = stop_of(c.ask("vCont;c", limit=20))
            if stop is None:
                sys.exit("run_control_trials: vCont;c gave no stop")
            signal, thread, pc, fields = stop
            if "swbreak" in fields and pc not in inserted:
                stale += 1
            if "swbreak" not in fields:
                continue
            remove(pc)
            if rng.random() < 0.5:
                remove(sites[3 - thread])
            step = stop_of(c.ask("vCont;s:p1.%d" % thread, limit=20))
            if step is None:
                sys.exit("run_control_trials: the step gave no stop")
            if step[1] != thread:
                misdelivered += 1
            if "swbreak" in step[3] and step[2] not in inserted:
                stale += 1
            insert(pc)
    finally:
        server.terminate()
        server.wait()
    print("step-over: %d rounds: %d steps answered by the other thread, %d stops where nothing was inserted"
          % (count, misdelivered, stale))
    return misdelivered == 0 and stale == 0


def stale_stop(args, count):
    server, address = serve(args)
    sites = breakpoint_sites(args)
    stale = 0
    try:
        for _ in range(count):
            c, _ = attach(address)
            for address_ in sites.values():
                c.ask("Z0,%x,4" % address_)
            c.ask("vCont;c", limit=20)
            c.close()  # gone with the other core's stop perhaps still owed
            time.sleep(0.05)
            c, first = attach(address)
            if "swbreak" in (first or ""):
                stale += 1
            c.send("vCont;c")
            answer = c.reply(0.2)
            if answer is None:
                c.interrupt()
                answer = c.reply(5)
            if "swbreak" in (answer or ""):
                stale += 1
            c.close()
            time.sleep(0.05)
    finally:
        server.terminate()
        server.wait()
    print("stale-stop: %d rounds: %d stops at the last client's breakpoints told to the next one" % (count, stale))
    return stale == 0


def non_stop_reset(args, count):
    server, address = serve(args, "--deterministic")
    good = 0
    try:
        for _ in range(count):
            c, first = attach(address, non_stop=True)
            while first != "OK":
                first = c.ask("vStopped")
            while c.notification(0.1) is not None:
                while c.ask("vStopped") != "OK":
                    pass
            c.ask("vCont;c")
            time.sleep(0.02)
            c.ask("qRcmd," + b"reset".hex(), limit=20, console=[])
            stopped = set()
            deadline = time.monotonic() + 5
            while len(stopped) < 2 and time.monotonic() < deadline:
                note = c.notification(deadline - time.monotonic())
                if note is None:
                    break
                packet = note[len("Stop:"):]
                while packet != "OK":
                    stop = stop_of(packet)
                    if stop:
                        stopped.add(stop[1])
                    packet = c.ask("vStopped")
            c.close()
            time.sleep(0.05)
            try:
                c, first = attach(address)
                served = first.startswith("T") and c.ask("qfThreadInfo") == "mp1.1,p1.2"
                c.close()
            except (ConnectionError, OSError):
                served = False
            if len(stopped) == 2 and served:
                good += 1
            time.sleep(0.05)
    finally:
        server.terminate()
        server.wait()
    print("non-stop-reset: %d of %d rounds both threads told stopped and the next client served" % (good, count))
    return good == count


def take_notified_stops(c, limit):
    """Non-stop: the threads of the stops notified within `limit` seconds, each
    taken with vStopped; a packet in between is one nobody asked for."""
    threads = []
    note = c.notification(limit)
    while note is not None:
        packet = note[len("Stop:"):]
        while packet != "OK":
            stop = stop_of(packet)
            threads.append(stop[1] if stop else None)
            packet = c.ask("vStopped")
        note = c.notification(0.05)
    return threads


def non_stop_reverse(args, count):
    """GDB sends bs and bc in non-stop mode without reading a reply: each must be
    told by one notification of its thread, also when the other thread runs."""
    server, address = serve(args, "--deterministic")
    random_ = random.Random(args.seed)
    good = 0
    try:
        c, first = attach(address, non_stop=True)
        while first != "OK":
            first = c.ask("vStopped")
        take_notified_stops(c, 0.2)
        for _ in range(count):
            thread = random_.choice((1, 2))
            other = 3 - thread
            c.ask("vCont;c:p1.%d" % thread)
            time.sleep(random_.uniform(0.001, 0.02))
            c.ask("vCont;t:p1.%d" % thread)
            if take_notified_stops(c, 5) != [thread]:
                continue
            other_runs = random_.random() < 0.5
            if other_runs:
                c.ask("vCont;c:p1.%d" % other)
            c.ask("Hcp1.%d" % thread)
            c.send(random_.choice(("bs", "bc")))
            stops = take_notified_stops(c, 20)
            if other_runs:
                c.ask("vCont;t:p1.%d" % other)
                stops += take_notified_stops(c, 5)
            if sorted(stops) == sorted([thread] + ([other] if other_runs else [])):
                good += 1
    finally:
        server.terminate()
        server.wait()
    print("non-stop-reverse: %d of %d reverse commands told by one stop of their thread" % (good, count))
    return good == count


# An agent-expression condition that counts 20,000 down and ends false: about
# 80,000 operations, the most a condition may take.
COSTLY_FALSE = "X0b," + "234e20" + "2201" + "03" + "28" + "200003" + "27"
CHEAP_FALSE = "X3,220027"


def latency(c, command, wait):
    """Seconds from a 0x03 sent `wait` s after `command` to its stop reply."""
    c.send(command)
    early = c.reply(wait, console=[])
    if early is not None:
        return None  # it ended before the interrupt
    sent = time.monotonic()
    c.interrupt()
    answer = c.reply(30, console=[])
    if answer is None or not answer.startswith("T"):
        sys.exit("run_control_trials: no stop after the interrupt (%r)" % answer)
    return time.monotonic() - sent


def interrupt_latency(args, count):
    """Ctrl-C during 500 costly false conditions at one breakpoint (free-running),
    and during a reverse-continue through a history with a false condition
    (deterministic), with a second client connecting meanwhile."""
    table = symbols(args.image)
    func2 = LOAD + table["func2"]
    results = {}
    server, address = serve(args)
    try:
        c, _ = attach(address)
        c.ask("Z0,%x,4;%s" % (func2, ";".join([COSTLY_FALSE] * 500)))
        results["conditions"] = [latency(c, "vCont;c", 0.5) for _ in range(count)]
    finally:
        server.terminate()
        server.wait()
    server, address = serve(args, "--deterministic")
    refusals = []
    try:
        c, _ = attach(address)
        c.ask("Z0,%x,4;%s" % (func2, CHEAP_FALSE))
        c.send("vCont;c")
        time.sleep(8)
        c.interrupt()
        c.reply(10)
        times = []
        for _ in range(count):
            c.send("Hcp1.1")
            c.reply()
            c.send("bc")
            time.sleep(0.3)
            began = time.monotonic()
            other = Connection(address)
            line = b""
            while not line.endswith(b"\n"):
                chunk = other.sock.recv(200)
                if not chunk:
                    break
                line += chunk
            refusals.append(time.monotonic() - began)
            other.close()
            sent = time.monotonic()
            c.interrupt()
            answer = c.reply(30, console=[])
            if answer is None:
                sys.exit("run_control_trials: no stop after the interrupt of bc")
            times.append(time.monotonic() - sent if answer.startswith("T02") else None)
            c.send("vCont;c")
            time.sleep(0.5)
            c.interrupt()
            c.reply(10)
        results["reverse-continue"] = times
    finally:
        server.terminate()
        server.wait()
    ok = True
    for name, values in results.items():
        measured = sorted(v for v in values if v is not None)
        if not measured:
            print("interrupt-latency: %s: every one ended before the interrupt" % name)
            continue
        print("interrupt-latency: %s: %d interrupts, stop after median %.1f ms, max %.1f ms (%d ended before)"
              % (name, len(measured), 1000 * measured[len(measured) // 2], 1000 * measured[-1],
                 len(values) - len(measured)))
        ok = ok and measured[-1] < 0.1
    refusals.sort()
    print("interrupt-latency: a second client during bc told the board is in use after median %.1f ms, max %.1f ms"
          % (1000 * refusals[len(refusals) // 2], 1000 * refusals[-1]))
    return ok


TRIALS = {"interrupt-latency": (interrupt_latency, 10), "early-interrupt": (early_interrupt, 100), "step-over": (step_over, 1000),
          "stale-stop": (stale_stop, 10), "non-stop-reset": (non_stop_reset, 20),
          "non-stop-reverse": (non_stop_reverse, 50)}


if __name__ == "__main__":
    run_trials(__doc__, TRIALS, seeded=True)
