#!/usr/bin/env python3
"""Counted trials with the real gdb-multiarch against `simboard serve --secondary`
(both cores free-running):

  ctrl-c N      GDB in a tmux terminal with breakpoints that are never hit; N times
                `continue` then Ctrl-C at once, as typed: counts sessions that hang
                (no prompt within 15 s)
  continues N   a breakpoint in each core's loop and N continues in one GDB: counts
                the stops and tells whether GDB lived to the end

  tools/chaos/gdb_trials.py TRIAL [N] [--simboard PATH] [--image ELF]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from chaos_session import TOOLS

HANG_SECONDS = 15


def serve(args):
    server = subprocess.Popen([args.simboard, "serve", args.image, "--port", "0", "--secondary"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()
    if not line:
        sys.exit("gdb_trials: the board did not start")
    return server, line.split()[-1]


def tmux(*command):
    return subprocess.run(["tmux"] + list(command), capture_output=True, text=True).stdout


def ctrl_c(args, count):
    server, address = serve(args)
    session = "simboard-ctrl-c-%d" % os.getpid()
    # Breakpoints that are never hit: GDB inserts each (a Z0 packet) as it resumes,
    # which widens the moment in which the Ctrl-C comes before its vCont;c.
    never_hit = " ".join("-ex 'break *(0x20000 + %d)'" % offset for offset in (0x4, 0x8, 0x100, 0x104, 0x200, 0x204))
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
    nm = subprocess.run(["arm-none-eabi-nm", args.image], capture_output=True, text=True, check=True).stdout
    background = int(next(l.split()[0] for l in nm.splitlines() if l.endswith(" background")), 16)
    with tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False) as script:
        script.write("set pagination off\nset confirm off\ntarget remote %s\n" % address)
        script.write("break func2\nbreak *(0x20000 + 0x%x)\n" % (background + 0x3c))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = os.path.dirname(TOOLS)
    parser.add_argument("trial", choices=sorted(TRIALS))
    parser.add_argument("count", type=int, nargs="?")
    parser.add_argument("--simboard", default=os.environ.get("SIMBOARD", os.path.join(root, "build", "simboard")))
    parser.add_argument("--image", default=os.path.join(root, "build", "sieve.elf"))
    args = parser.parse_args()
    function, default = TRIALS[args.trial]
    sys.exit(0 if function(args, args.count or default) else 1)


if __name__ == "__main__":
    main()
