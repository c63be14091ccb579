"""GDB's own recording (`record full`) on the board: instructions stepped forwards
are stepped back, and memory the recorded code wrote comes back as it was."""
import gdb

import checks
from checks import line_of, run, run_to, value

LOOP_HEAD = "if (monHook != 0)"
STEPS = 20
BACK = 5


def pc():
    return int(value("$pc"))


def check_stepping_back(c):
    run_to(line_of("main", LOOP_HEAD))
    run("record full")
    pcs = []
    for _ in range(STEPS):
        run("stepi")
        pcs.append(pc())
    c.record("stepi %d moves through the loop" % STEPS, len(set(pcs)) > 1, [hex(p) for p in pcs])
    run("reverse-stepi %d" % BACK)
    c.equal("reverse-stepi %d: pc of the step before" % BACK, lambda: hex(pc()), hex(pcs[STEPS - BACK - 1]))
    c.matches("info record counts the instructions", lambda: run("info record"),
              r"Log contains %d instructions" % STEPS)
    run("stepi %d" % BACK)  # replays the log forwards
    c.equal("stepi in replay: back at the last pc", lambda: hex(pc()), hex(pcs[-1]))
    run("record stop")


def check_memory_restored(c):
    """mstatic1 is set to 12 early in each pass: set it to 99 first, record past the
    store, and go back to the start of the record."""
    run_to(line_of("main", LOOP_HEAD))
    run("set var mstatic1 = 99")
    run("record full")
    run_to(line_of("main", "mstatic2 = 34;"))
    c.shows("mstatic1", 12, "recorded: mstatic1 stored")
    run("reverse-continue")
    c.shows("mstatic1", 99, "reverse-continue: mstatic1 as before the record")
    c.equal("reverse-continue: back at the loop head", lambda: checks.current_line().strip(), LOOP_HEAD)
    run("record stop")
    run("set var mstatic1 = 98")
    c.equal("after record stop the board runs on", lambda: run_to(line_of("main", "mstatic2 = 34;")), "main")
    c.shows("mstatic1", 12, "after record stop: the store happens again")


def main():
    checks.connect()
    c = checks.Checks("record")
    check_stepping_back(c)
    check_memory_restored(c)
    c.finish()


main()
