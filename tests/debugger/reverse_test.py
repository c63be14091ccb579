"""Executing backwards with no `record` command, on a board served as by default
(deterministic, with a history): GDB's reverse-continue, reverse-stepi,
reverse-finish and reverse watchpoints, both threads, across an interrupt and the
debugger's own writes, and the end of the board's history."""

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


def pc():
    return int(value("$pc"))


def check_watchpoint_in_reverse(c):
    """plot2 turns from 25000 to -25000 at the store of pass 500: from pass 503 back,
    the watchpoint stops at that store (GDB steps back over the access itself), with
    the value before it; one stepi from there makes the store."""
    run("tbreak %s if mcount == 503" % line_of("main", "sieve();"))
    run("continue")
    watch = gdb.Breakpoint("plot2", gdb.BP_WATCHPOINT)
    _, stop = resume("reverse-continue")
    c.equal("reverse watch plot2: stopped by the watchpoint",
            lambda: [b.number for b in getattr(stop, "breakpoints", [])], [watch.number])
    c.equal("reverse watch plot2: at the store", lambda: checks.current_line().strip(), "plot2 = sign * 25000;")
    c.matches("reverse watch plot2: the pc at the store instruction", lambda: run("x/i $pc"), r"\sstrh\s")
    c.equal("reverse watch plot2: in the pass that stored", lambda: int(value("mcount")), 500)
    c.shows("plot2", 25000, "reverse watch plot2: before the store")
    watch.delete()
    run("stepi")
    c.shows("plot2", -25000, "reverse watch plot2: one stepi from its pc makes the store")
    run("reverse-stepi")


# (thread, command): write, read and access watchpoints of both cores, on items
# accessed at every pass (or countdown step), so that each goes back a little.
REVERSE_WATCHES = [
    (1, "watch plot1"),
    (1, "rwatch mcount"),
    (1, "awatch plot1"),
    (2, "watch background::bcnt1"),
    (2, "rwatch background::bcnt1"),
]


def check_reverse_watch(c, thread, command):
    """reverse-continue to a watchpoint leaves the core at the accessing instruction:
    one stepi from there does the access, and from the instruction before it a
    forward continue stops for the same watchpoint where that stepi ended."""
    item = "thread %d %s: " % (thread, command)
    run("thread %d" % thread)
    run(command)
    number = gdb.breakpoints()[-1].number
    _, stop = resume("reverse-continue")
    c.equal(item + "reverse-continue stops for it", lambda: [b.number for b in getattr(stop, "breakpoints", [])],
            [number])
    c.equal(item + "in the thread that accessed", lambda: gdb.selected_thread().num, thread)
    back = pc()
    c.matches(item + "at a load or store", lambda: run("x/i $pc"), r"\s(ldr|str|ldm|stm|push|pop|swp)[a-z]*\s")
    run("delete %d" % number)
    run("stepi")
    stepped = pc()
    run("reverse-stepi 2")
    run(command)  # anew: GDB takes the watched value as it is here
    number = gdb.breakpoints()[-1].number
    _, stop = resume("continue")
    c.equal(item + "forward again: stops for it", lambda: [b.number for b in getattr(stop, "breakpoints", [])],
            [number])
    c.equal(item + "forward again: the pc one stepi from the reverse stop gives",
            lambda: hex(pc()), hex(stepped))
    print("%-35s reverse stop 0x%08x  forward stop 0x%08x  stepi 0x%08x" % (item, back, pc(), stepped))
    run("delete %d" % number)


def thread_state(number):
    """Thread number's registers, as GDB reads them after selecting it."""
    run("thread %d" % number)
    return registers()


def check_thread_2_in_reverse(c):
    """stepi of thread 2 lets thread 1 run (all-stop); going back moves thread 2
    alone, and going forward again takes thread 2 through the same instants."""
    run("thread 2")
    before = registers()
    forward = []
    for _ in range(5):
        run("stepi")
        forward.append(registers())
    primary = thread_state(1)
    run("thread 2")
    back = []
    for _ in range(5):
        run("reverse-stepi")
        back.append(registers())
    c.equal("thread 2 reverse-stepi 5: the instants it stepped through",
            lambda: back, list(reversed(forward[:-1])) + [before])
    c.equal("thread 2 reverse-stepi 5: thread 1 as it was", lambda: thread_state(1), primary)
    run("thread 2")
    again = []
    for _ in range(5):
        run("stepi")
        again.append(registers())
    c.equal("thread 2 stepi 5 again: the same instants", lambda: again, forward)


def check_back_across_a_write(c):
    """After an interrupt: a write, then reverse-stepi past it shows the value
    before the write, and stepi forward again the written one."""
    checks.interrupted("continue")
    run("thread 1")
    at_stop = registers()
    old = int(value("plot1"))
    new = 1234 if old != 1234 else 4321
    run("set var plot1 = %d" % new)
    run("set var $r12 = $r12 + 1")
    run("set var $r12 = $r12 - 1")  # written back: still a write of the history
    run("reverse-stepi 3")
    c.equal("after an interrupt and writes, reverse-stepi 3: plot1 before the write", lambda: int(value("plot1")),
            old)
    run("stepi 3")
    c.equal("stepi 3 again: the same registers", registers, at_stop)
    c.equal("stepi 3 again: plot1 as written", lambda: int(value("plot1")), new)
    run("tbreak sieve")
    _, stop = resume("continue")
    c.equal("continue after it: at sieve", lambda: gdb.selected_frame().name(), "sieve")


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
    for thread, command in REVERSE_WATCHES:
        check_reverse_watch(c, thread, command)
    check_thread_2_in_reverse(c)
    check_back_across_a_write(c)
    check_end_of_history(c)
    c.finish()


main()
