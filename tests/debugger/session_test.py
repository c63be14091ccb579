"""A long session: ten thousand breakpoint hits and a thousand watchpoint cycles
leave the board serving, with the server's memory flat (measured where
SHOWCASE_MEASURE_MEMORY is set: a plain build); a breakpoint condition on mcount
evaluated on the board."""
import os

import gdb

import checks
from checks import resume, run, value

MEMORY_SLACK_MIB = 30  # between the thousandth stop and the last


def server_memory_mib():
    """The board's resident memory, or None where it is not measured."""
    pid = os.environ.get("SHOWCASE_SERVER_PID")
    if not os.environ.get("SHOWCASE_MEASURE_MEMORY") or not pid:
        return None
    with open("/proc/%s/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def check_flat(c, what, at_first, at_last):
    if at_first is not None:
        c.equal(what + ": server memory within %d MiB from the first thousand to the last" % MEMORY_SLACK_MIB,
                lambda: at_last - at_first < MEMORY_SLACK_MIB, True)


def check_breakpoint_hits(c):
    """GDB takes each hit itself (ignore counts are GDB's): remove, step, insert,
    continue, ten thousand times, in runs of a thousand."""
    stop_at = gdb.Breakpoint("func2")
    at_first = None
    for thousand in range(1, 11):
        stop_at.ignore_count = 999
        resume()
        if thousand == 1:
            at_first = server_memory_mib()
    c.equal("10000 hits: all counted", lambda: stop_at.hit_count, 10000)
    c.equal("10000 hits: stopped in", lambda: gdb.selected_frame().name(), "func2")
    check_flat(c, "10000 hits", at_first, server_memory_mib())
    stop_at.delete()


def check_watch_cycles(c):
    """Set, hit, delete: a thousand times."""
    mcount = int(value("mcount"))
    at_first = None
    for cycle in range(1, 1001):
        watch = gdb.Breakpoint("mcount", gdb.BP_WATCHPOINT)
        resume()
        watch.delete()
        if cycle == 1000 // 10:
            at_first = server_memory_mib()
    c.shows("mcount", mcount + 1000, "1000 watchpoint cycles: one pass each")
    check_flat(c, "1000 watchpoint cycles", at_first, server_memory_mib())


def check_condition_on_the_board(c):
    mcount = int(value("mcount"))
    run("set breakpoint condition-evaluation target")
    run("break func2 if mcount == %d" % (mcount + 3000))
    stop_at = gdb.breakpoints()[-1]
    resume()
    # GDB says where it had the condition evaluated once it has inserted the breakpoint.
    c.matches("condition: evaluated on the board", run("info breakpoints"), r"\(target evals\)")
    c.shows("mcount", mcount + 3000, "condition: stopped when it held")
    c.equal("condition: GDB saw one hit", lambda: stop_at.hit_count, 1)
    stop_at.delete()


def main():
    checks.connect(at_entry=True)
    c = checks.Checks("session")
    check_breakpoint_hits(c)
    check_watch_cycles(c)
    check_condition_on_the_board(c)
    c.finish()


main()
