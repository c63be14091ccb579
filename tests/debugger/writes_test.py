"""Variables written from GDB steer the loop: `period` reshapes the plot signals,
`monHook` adds a call at the head of every pass, and clearing `vint` ends the loop
at the end of the pass, with the primary core halted in _exit.crt0."""
import gdb

import checks
from checks import line_of, run, run_to, value

LOOP_HEAD = "if (monHook != 0)"

# period and mcount written at a pass head: the inc and the signs the next passes
# compute. plot2 follows sign, plot1 moves by sign * inc with a 16-bit wrap.
PERIODS = [  # (period, mcount, inc, signs)
    (1000, 498, 60, [1, -1]),        # the turn of the triangle at mcount 500
    (999, 497, 60, [1, -1]),         # half period 499
    (2, 10, 30000, [-1, 1]),         # sign follows the parity of mcount
    (2, -3, 30000, [1, 1]),          # a negative mcount leaves a remainder of 0 or -1
    (0, 10, -1, [-1, -1]),           # division by zero: INT_MAX, remainder 0
    (1, 10, -5536, [-1, -1]),        # 60000 truncated to 16 bits
    (-1, 10, 5536, [-1, -1]),        # -60000 truncated to 16 bits
    (60001, 29998, 0, [1, -1]),      # plot1 stands still, plot2 still switches
]


def short(number):
    return (number + 0x8000) % 0x10000 - 0x8000


def at_loop_head():
    return run_to(line_of("main", LOOP_HEAD))


def check_periods(c):
    with checks.restored("period"):
        for period, mcount, inc, signs in PERIODS:
            run("set var period = %d" % period)
            run("set var mcount = %d" % mcount)
            for sign in signs:
                plot1 = int(value("plot1"))
                at_loop_head()
                item = "period %d, mcount %d: " % (period, int(value("mcount")))
                c.shows("inc", inc, item + "inc")
                c.shows("sign", sign, item + "sign")
                c.shows("plot2", sign * 25000, item + "plot2")
                c.shows("plot1", short(plot1 + sign * inc), item + "plot1")


class CallSites(gdb.Breakpoint):
    """Counts the calls of a routine by the source line that called it, without
    stopping."""

    def __init__(self, routine):
        super().__init__(routine, internal=True)
        self.lines = []

    def stop(self):
        self.lines.append(gdb.newest_frame().older().find_sal().line)
        return False


def line_number(location):
    return int(location.rsplit(":", 1)[1])


def check_monitor_hook(c):
    """func9, which main also calls itself, as the hook: one more call per pass, from
    the hook's line; none once the hook is null again."""
    hook_line = line_number(line_of("main", "monHook();"))
    own_line = line_number(line_of("main", "func9();"))
    calls = CallSites("func9")
    for hook, passes, hook_calls in [("(void (*)(void)) func9", 3, 3), ("0", 1, 0)]:
        run("set var monHook = " + hook)
        calls.lines.clear()
        stat1 = int(value("func9::stat1"))
        for _ in range(passes):
            at_loop_head()
        item = "monHook = %s over %d passes: " % (hook, passes)
        c.equal(item + "calls from the hook", calls.lines.count(hook_line), hook_calls)
        c.equal(item + "calls from main", calls.lines.count(own_line), passes)
        c.equal(item + "func9::stat1 grows", int(value("func9::stat1")) - stat1, passes + hook_calls)
    calls.delete()


def check_loop_end(c):
    """vint counts only at the end of a pass: cleared and set again within one it
    changes nothing; cleared, the pass completes and main returns 0."""
    at_loop_head()
    mcount = int(value("mcount"))
    run("set var vint = 0")
    run_to("func6")
    run("set var vint = 1")
    at_loop_head()
    c.shows("mcount", mcount + 1, "vint cleared and set again within a pass: the loop goes on")

    run("set var vint = 0")
    text = run("continue")
    c.matches("vint = 0: the stop is a trap", lambda: run("info program"), "stopped with signal SIGTRAP")
    c.equal("vint = 0: the primary halts in", lambda: gdb.selected_frame().name(), "_exit.crt0")
    c.matches("vint = 0: the board says so", text, r"core 0 halted in _exit\.crt0")
    c.shows("mcount", mcount + 2, "vint = 0: the pass completed")
    c.shows("$r0", 0, "vint = 0: main returned 0")

    run("set var vint = 1")
    run("continue")
    c.equal("vint = 1 after the return: still halted", lambda: gdb.selected_frame().name(), "_exit.crt0")
    c.shows("mcount", mcount + 2, "vint = 1 after the return: no further pass")


def main():
    checks.connect()
    c = checks.Checks("writes")
    at_loop_head()
    check_periods(c)
    check_monitor_hook(c)
    check_loop_end(c)
    c.finish()


main()
