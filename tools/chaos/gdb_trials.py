#!/usr/bin/env python3
"""Counted trials with the real gdb-multiarch against `simboard serve --secondary`
(both cores free-running, or in turns with --deterministic):

  ctrl-c N      GDB in a tmux terminal with breakpoints that are never hit; N times
                `continue` then Ctrl-C at once, as typed: counts sessions that hang
                (no prompt within 15 s)
  continues N   a breakpoint in each core's loop and N continues in one GDB: counts
                the stops and tells whether GDB lived to the end

  tools/chaos/gdb_trials.py TRIAL [N] [--simboard PATH] [--image ELF] [--deterministic]
"""
import os
import re
import subprocess
import tempfile
import time

from chaos_session import LOAD, symbols
from trials import run_trials, serve

HANG_SECONDS = 15


def tmux(*command):
    return subprocess.run(["tmux"] + list(command), capture_output=True, text=True).stdout


def ctrl_c(args, count):
    server, address = serve(args)
    session = "simboard-ctrl-c-%d" % os.getpid()
    # Breakpoints that are never hit: GDB inserts each (a Z0 packet) as it resumes,
    # which widens the moment in which the Ctrl-C comes before its vCont;c.
    never_hit = " ".join("-ex 'break *0x%x'" % (LOAD + offset) for offset in (0x4, 0x8, 0x100, 0x104, 0x200, 0x204))
    gdb = "gdb-multiarch -q -nx -ex 'set pagination off' -ex 'set confirm off' -ex 'target remote %s' %s %s" % (
        address, never_hit, args.image)
    tmux("new-session", "-d", "-s", session, "-x", "200", "-y", "50", gdb)
    hung = 0

    def prompts():
        return tmux("capture-pane", "-p", "-t", session, "-S", "-100000").count("(gdb)")

    try:
        deadline = time.monotonic() + HANG_SECONDS
        while prompts() < 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        for _ in range(count):
            before = prompts()
            tmux("send-keys", "-t", session, "continue", "Enter")
            tmux("send-keys", "-t", session, "C-c")  # at once: GDB may still be resuming
            deadline = time.monotonic() + HANG_SECONDS
            while prompts() <= before and time.monotonic() < deadline:
                time.sleep(0.02)
            if prompts() <= before:
                hung += 1
                tmux("send-keys", "-t", session, "C-c")  # GDB asks whether to give up waiting
                time.sleep(1)
                tmux("send-keys", "-t", session, "y", "Enter")
                time.sleep(1)
        shown = tmux("capture-pane", "-p", "-t", session, "-S", "-100000")
    finally:
        tmux("kill-session", "-t", session)
        server.terminate()
        server.wait()
    if os.environ.get("GDB_TRIALS_SHOW"):
        print(shown[-3000:])
    not_responding = shown.count("not responding")
    print("ctrl-c: %d of %d sessions hung (continue, then Ctrl-C at once); GDB said 'not responding' %d times"
          % (hung, count, not_responding))
    return hung == 0


def continues(args, count):
    server, address = serve(args)
    background = symbols(args.image)["background"]
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as script:
        script.write("set pagination off\nset confirm off\ntarget remote %s\n" % address)
        script.write("break func2\nbreak *0x%x\n" % (LOAD + background + 0x3c))
        script.write("continue\n" * count)
        script.write("echo GDB-ALIVE\\n\ninfo threads\n")
        path = script.name
    try:
        gdb = subprocess.run(["gdb-multiarch", "-q", "-nx", "-batch", "-x", path, args.image],
                             capture_output=True, text=True, timeout=600)
    finally:
        os.unlink(path)
        server.terminate()
        server.wait()
    out = gdb.stdout + gdb.stderr
    stops = {1: 0, 2: 0}
    for thread in re.findall(r"Thread (\d) hit Breakpoint", out):
        stops[int(thread)] += 1
    alive = "GDB-ALIVE" in out and "internal-error" not in out and "Assertion" not in out
    print("continues: %d continues with a breakpoint in each core's loop: GDB %s; stops of thread 1: %d, "
          "of thread 2: %d" % (count, "alive to the end" if alive else "DIED", stops[1], stops[2]))
    if not alive or os.environ.get("GDB_TRIALS_SHOW"):
        print(out[-3000:])
    return alive


TRIALS = {"ctrl-c": (ctrl_c, 50), "continues": (continues, 200)}


if __name__ == "__main__":
    run_trials(__doc__, TRIALS)
