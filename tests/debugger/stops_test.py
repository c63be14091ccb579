"""Stops GDB asks for besides breakpoints: a watchpoint on plot2 that stops only when
the value changes, a read watchpoint on vint, and an interrupt (Ctrl-C) of the
running board."""
import gdb

import checks
from checks import interrupted, line_of, resume, run, run_to, value

LOOP_HEAD = "if (monHook != 0)"


def line_number(location):
    return int(location.rsplit(":", 1)[1])


def stop_line():
    return gdb.selected_frame().find_sal().line


def watchpoints(event):
    return [b.number for b in getattr(event, "breakpoints", [])]


def check_plot2_watch(c):
    """plot2 is written on every pass but changes at mcount 1 (0 to 25000) and 500
    (25000 to -25000): the watchpoint stops there and only there, just after the
    store."""
    after_store = line_number(line_of("main", "vtriplearray[0][0][0] = 1;"))
    watch = gdb.Breakpoint("plot2", gdb.BP_WATCHPOINT)
    for mcount, old, new in [(0, 0, 25000), (498, 25000, -25000)]:
        run("set var mcount = %d" % mcount)
        item = "watch plot2 from mcount %d: " % mcount
        c.shows("plot2", old, item + "old value")
        _, stop = resume()
        c.equal(item + "stopped by the watchpoint", lambda: watchpoints(stop), [watch.number])
        c.shows("plot2", new, item + "new value")
        c.shows("mcount", mcount + (1 if mcount == 0 else 2), item + "at the pass that changes it")
        c.equal(item + "stops after the store", stop_line, after_store)
    c.equal("watch plot2: hits counted", watch.hit_count, 2)
    watch.delete()


def check_vint_read_watch(c):
    end_test = line_number(line_of("main", "} while (vint != 0);"))
    watch = gdb.Breakpoint("vint", gdb.BP_WATCHPOINT, gdb.WP_READ)
    mcount = int(value("mcount"))
    _, stop = resume()
    c.equal("rwatch vint: stopped by the watchpoint", lambda: watchpoints(stop), [watch.number])
    c.equal("rwatch vint: at the test that ends the pass", stop_line, end_test)
    c.shows("mcount", mcount, "rwatch vint: in the same pass")
    watch.delete()


def check_interrupt(c):
    """Twice: the board goes on properly after an interrupt."""
    for number in (1, 2):
        _, stop = interrupted()
        item = "interrupt %d: " % number
        c.equal(item + "the signal", lambda: stop.stop_signal, "SIGINT")
        c.equal(item + "the stopped thread", lambda: gdb.selected_thread().num, 1)
        c.matches(item + "GDB tells", lambda: run("info program"), "It stopped with signal SIGINT")
        c.matches(item + "pc in the image", lambda: run("info symbol $pc"), r" in section \.text")
        c.equal(item + "the loop goes on to its head", lambda: run_to(line_of("main", LOOP_HEAD)), "main")


def main():
    checks.connect()
    c = checks.Checks("stops")
    run_to(line_of("main", LOOP_HEAD))
    check_plot2_watch(c)
    check_vint_read_watch(c)
    check_interrupt(c)
    c.finish()


main()
