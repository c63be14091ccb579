"""Executing backwards with no `record` command, on a board served --deterministic:
GDB's reverse-continue, reverse-stepi, reverse-finish and reverse watchpoints, and
the end of the board's history."""

import gdb

import checks
from checks import line_of, resume, run, value


def registers():
    return {r: int(value("$" + r)) for r in ["r0", "r1", "r2", "r3", "r4", "r11", "sp", "lr", "pc", "cpsr"]}


def check_history_offered(c):
    c.matches("monitor history: its span and size", lambda: run("monitor history"),
              r"history: \d+ checkpoints from board instruction 0 to \d+ .* KiB of 256 MiB")


def check_reverse_continue_to_breakpoint(c):
    brk = gdb.Breakpoint("sieve")
    for _ in range(3):
        run("continue")
    third = int(value("mcount"))
    run("reverse-continue")
    c.equal("reverse-continue: stopped by the breakpoint in sieve", lambda: gdb.selected_frame().name(), "sieve")
    c.equal("reverse-continue: at the hit before, mcount one less", lambda: int(value("mcount")), third - 1)
    c.equal("reverse-continue: the hit counted", lambda: brk.hit_count, 4)
    run("continue")
    c.equal("continue after it: the third hit again", lambda: int(value("mcount")), third)
    brk.delete()


def check_reverse_stepi(c):
    before = registers()
    run("reverse-stepi")
    back = registers()
    c.record("reverse-stepi: another pc", back["pc"] != before["pc"], hex(back["pc"]))
    run("stepi")
    c.equal("stepi after reverse-stepi: the same pc and registers", registers, before)
    run("set exec-direction reverse")
    run("stepi")
    c.equal("exec-direction reverse: stepi goes back", lambda: int(value("$pc")), back["pc"])
    run("set exec-direction forward")


def check_reverse_finish(c):
    run("tbreak func13")
    run("continue")
    run("reverse-finish")
    c.equal("reverse-finish from func13: in its caller", lambda: gdb.selected_frame().name(), "main")
    c.equal("reverse-finish: at the call", lambda: checks.current_line().strip(), "func13(1, 2, 3);")


def check_watchpoint_in_reverse(c):
    """plot2 turns from 25000 to -25000 at the store of pass 500: from pass 503 back,
    the watchpoint stops at that store, with the value before it."""
    run("tbreak %s if mcount == 503" % line_of("main", "sieve();"))
    run("continue")
    watch = gdb.Breakpoint("plot2", gdb.BP_WATCHPOINT)
    _, stop = resume("reverse-continue")
    c.equal("reverse watch plot2: stopped by the watchpoint",
            lambda: [b.number for b in getattr(stop, "breakpoints", [])], [watch.number])
    c.equal("reverse watch plot2: at the store", lambda: checks.current_line().strip(), "plot2 = sign * 25000;")
    c.equal("reverse watch plot2: in the pass that stored", lambda: int(value("mcount")), 500)
    c.shows("plot2", 25000, "reverse watch plot2: before the store")
    watch.delete()


def check_end_of_history(c):
    _, stop = resume("reverse-continue")
    # GDB tells the end of history ("No more reverse-execution history") by a stop
    # with no breakpoint and no signal.
    c.equal("reverse-continue with no breakpoint: the end of history", lambda: type(stop).__name__, "StopEvent")
    c.equal("end of history: at the entry", lambda: int(value("$pc")), int(value("(unsigned int) &_start")))
    run("tbreak sieve")
    run("continue")
    c.equal("forward again from there: the first pass", lambda: int(value("mcount")), 1)


def main():
    checks.connect()
    c = checks.Checks("reverse")
    check_history_offered(c)
    check_reverse_continue_to_breakpoint(c)
    check_reverse_stepi(c)
    check_reverse_finish(c)
    check_watchpoint_in_reverse(c)
    check_end_of_history(c)
    c.finish()


main()
