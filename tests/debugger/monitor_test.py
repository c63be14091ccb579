"""The board's monitor commands through GDB, on a board loaded at 0x40000: what each
says, and that the board then is as it says (offset, passes, second core, reset)."""
import re

import gdb

import checks
from checks import line_of, printed, run, run_to, value

LOAD = 0x40000
LOOP_HEAD = "if (monHook != 0)"
PASSES = 3


def thread_ids():
    run("info threads")  # asks the server for its threads
    return sorted(thread.num for thread in gdb.selected_inferior().threads())


def check_texts(c):
    c.matches("monitor help", lambda: printed("monitor help"),
              r"(?s)monitor commands:\n  reset .*\n  secondary .*\n  offset .*\n  passes ")
    c.equal("monitor offset", lambda: printed("monitor offset"), "load offset 0x%08x\n" % LOAD)
    c.equal("monitor bogus", lambda: printed("monitor bogus"),
            "unknown monitor command 'bogus'; try 'monitor help'\nProtocol error with Rcmd\n")
    c.matches("the symbols follow the offset", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))


def check_passes(c):
    c.equal("monitor passes at the start", lambda: printed("monitor passes"), "0 loop passes completed\n")
    for _ in range(PASSES + 1):  # the first stop at the loop head comes before any pass
        run_to(line_of("main", LOOP_HEAD))
    c.shows("mcount", PASSES, "mcount after %d passes" % PASSES)
    c.equal("monitor passes after %d passes" % PASSES, lambda: printed("monitor passes"),
            "%d loop passes completed\n" % PASSES)


def check_secondary(c):
    c.matches("before monitor secondary: thread 2 waits for its release", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\), waiting for release\)")
    c.equal("monitor secondary", lambda: printed("monitor secondary"), "core 1 released at its entry point\n")
    c.equal("the same two threads after it", thread_ids, [1, 2])
    c.matches("thread 2 released", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\)\) ")
    run("thread 2")
    c.matches("thread 2 at the secondary entry", lambda: run("frame"),
              r"0x%08x in _start_secondary \(\)" % (LOAD + 0x100))
    run_to("background")
    c.equal("thread 2 reaches background", lambda: gdb.selected_thread().num, 2)


def check_reset(c):
    """After the reset GDB's register cache is stale until flushed; the image comes
    back as loaded, with the second core held again."""
    run("set var period = 7")
    c.equal("monitor reset", lambda: printed("monitor reset"), "image reloaded; cores at their entry points\n")
    run("maintenance flush register-cache")
    run("thread 1")
    c.matches("after reset: core 0 at _start", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))
    c.equal("after reset: the same two threads", thread_ids, [1, 2])
    c.matches("after reset: thread 2 waits for its release again", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\), waiting for release\)")
    run_to(line_of("main", LOOP_HEAD))
    c.shows("period", 1000, "after reset: period as loaded")
    c.shows("mcount", 0, "after reset: mcount cleared by the start-up")
    c.equal("after reset: monitor passes", lambda: printed("monitor passes"), "0 loop passes completed\n")


def main():
    checks.connect()
    c = checks.Checks("monitor")
    check_texts(c)
    check_passes(c)
    check_secondary(c)
    check_reset(c)
    c.finish()


main()
