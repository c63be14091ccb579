"""The commands of tools/gdb/showcase.gdb, on the board as `make debug` serves it."""
import os

import gdb

import checks
from checks import line_of, run, value

SHOWCASE = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "gdb", "showcase.gdb")
PASSES = 3


def line_number(location):
    return int(location.rsplit(":", 1)[1])


def check_next_pass(c, passes):
    """From the entry, each next-pass stops at the end of one more pass and leaves no
    breakpoint."""
    pass_end = line_number(line_of("main", "} while (vint != 0);"))
    for n in range(1, passes + 1):
        run("next-pass")
        item = "next-pass %d: " % n
        c.shows("mcount", n, item + "mcount")
        c.equal(item + "stops where the pass ends", lambda: gdb.selected_frame().find_sal().line, pass_end)
        c.equal(item + "leaves no breakpoint", lambda: len(gdb.breakpoints()), 0)


def main():
    checks.connect()
    c = checks.Checks("showcase commands")
    run("source " + SHOWCASE)
    check_next_pass(c, PASSES)
    # At the end of a pass the board has not yet counted it (it counts at the next
    # pass's head): show-plot gives the board's count, as monitor passes does.
    mcount, plot1, plot2 = (int(value(name)) for name in ("mcount", "plot1", "plot2"))
    c.equal("monitor passes", lambda: run("monitor passes"), "%d loop passes completed\n" % (mcount - 1))
    c.equal("show-plot", lambda: run("show-plot"),
            "%d passes completed, mcount %d: plot1 %d, plot2 %d\n" % (mcount - 1, mcount, plot1, plot2))
    # All-stop: the values cannot change while GDB reads them, which live-view says once.
    warning = r"^live-view: GDB is in all-stop mode, where the cores are stopped while GDB reads them"
    c.matches("live-view in all-stop warns", lambda: run("live-view 0.1 0.1"), warning)
    c.equal("live-view warns once", lambda: "all-stop" in run("live-view 0.1 0.1"), False)
    c.matches("cores", lambda: run("cores"),
              r"(?s)Thread 1\.1 \(core 0, primary \(main\)\).*\n.*Thread 1\.2 \(core 1, secondary \(background\)\)")
    run("board-reset")
    c.matches("board-reset: core 0 at _start", lambda: run("print $pc"), r"<_start>")
    check_next_pass(c, 1)  # the second core released anew on the way
    c.finish()


main()
