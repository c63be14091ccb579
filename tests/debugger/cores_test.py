"""Both cores as GDB threads, on a board served with --secondary: two from the start,
core 1 waiting for its release until the primary reaches main; thread 2 runs background, whose counters GDB reads,
writes and steps while core 0 runs its loop. Each thread's backtrace, wherever it
stops, ends at its entry point of the start-up, which says it is the outermost frame."""
import gdb

import checks
from checks import interrupted, line_of, run, run_to, value

LOOP_HEAD = "if (monHook != 0)"
PRIMARY = r"Thread 1\.1 \(core 0, primary \(main\)\)"
SECONDARY = r"Thread 1\.2 \(core 1, secondary \(background\)\)"
PASSES_FOR_PROGRESS = 500  # a bound, should core 1's host thread get no time at all


def thread_ids():
    return [thread.num for thread in gdb.selected_inferior().threads()]


def in_thread(number, expression):
    """An expression's value with thread number selected, as int."""
    run("thread %d" % number)
    return int(value(expression))


def outward(number):
    """Thread number's frames from the innermost outwards, by routine name, and why
    the unwinder stopped above the last: "outermost" when the call-frame information
    says so, not a cut-off such as a frame identical to the one before."""
    run("thread %d" % number)
    frame, names = gdb.newest_frame(), []
    while True:
        names.append(frame.name())
        if frame.older() is None:
            return names, gdb.frame_stop_reason_string(frame.unwind_stop_reason())
        frame = frame.older()


def check_frames(c, where, number, innermost):
    """Thread number's backtrace at a stop: innermost frames as given, then its entry
    point, outermost, and no warning printed by bt."""
    entry = "_start" if number == 1 else "_start_secondary"
    c.equal("%s: thread %d's frames" % (where, number), lambda: outward(number),
            (innermost + [entry], "outermost"))
    c.equal("%s: thread %d's bt ends without a warning" % (where, number),
            lambda: "Backtrace stopped" in run("bt"), False)


def check_startup_frames(c):
    """The start-up's own routines at their entries, before main."""
    check_frames(c, "at the entry", 1, [])
    check_frames(c, "at the entry", 2, [])
    for routine in ("relocate", "crt0_veneer"):
        run("thread 1")
        run_to(routine)
        check_frames(c, "in " + routine, 1, [routine])


def check_thread_list(c):
    c.equal("before main: two threads", lambda: sorted(thread_ids()), [1, 2])
    c.matches("before main: core 1 waits for its release", lambda: run("info threads"),
              SECONDARY[:-2] + r", waiting for release\) 0x[0-9a-f]+ in _start_secondary")
    run_to("main")
    listing = run("info threads")
    c.matches("at main: info threads lists core 0", listing, PRIMARY)
    c.matches("at main: info threads lists core 1", listing, SECONDARY)
    c.equal("at main: two threads", lambda: sorted(thread_ids()), [1, 2])
    check_frames(c, "at main", 1, ["main"])


def passes_until(condition):
    """Runs loop passes on core 0 until condition holds, within a bound."""
    for _ in range(PASSES_FOR_PROGRESS):
        if condition():
            return True
        run("thread 1")
        run_to(line_of("main", LOOP_HEAD))
    return condition()


def frame_of(number):
    run("thread %d" % number)
    return gdb.selected_frame().name()


def check_background(c):
    c.record("core 1 reaches background", passes_until(lambda: frame_of(2) == "background"), frame_of(2))
    first = in_thread(2, "bcnt1")
    c.record("bcnt1 in its range", 0 <= first <= 10000000, first)
    c.record("bcnt1 changes while core 0 runs its loop",
             passes_until(lambda: in_thread(2, "bcnt1") != first), first)
    c.equal("thread 2 is still in background", lambda: frame_of(2), "background")
    check_frames(c, "in background", 2, ["background"])


def check_counter_writes(c):
    """A countdown cut short from GDB: bcnt2 grows by one, bcnt1 starts over."""
    bcnt2 = in_thread(2, "bcnt2")
    run("set var bcnt1 = 3")
    run_to(line_of("background", "bcnt2 = bcnt2 + 1;"))
    c.equal("the countdown's end stops in thread 2", lambda: gdb.selected_thread().num, 2)
    c.equal("bcnt1 counted down from 3 to", lambda: in_thread(2, "bcnt1"), 0)
    run("next")
    c.equal("next in thread 2: bcnt2 grows by one", lambda: in_thread(2, "bcnt2"), bcnt2 + 1)
    run("next")
    c.equal("next in thread 2: bcnt1 starts over", lambda: in_thread(2, "bcnt1"), 10000000)
    run("next")
    run("next")
    c.equal("next in thread 2: one decrement", lambda: in_thread(2, "bcnt1"), 10000000 - 1)
    c.equal("thread 2 stays selected", lambda: gdb.selected_thread().num, 2)


def check_interrupt(c):
    run("thread 1")
    _, stop = interrupted()
    c.equal("interrupt of both cores: the signal", lambda: stop.stop_signal, "SIGINT")
    frames = {number: frame_of(number) for number in (1, 2)}
    c.equal("interrupt: thread 2 stopped in background", frames[2], "background")
    c.record("interrupt: thread 1 stopped in the image", frames[1] is not None, frames[1])
    names, reason = outward(1)
    c.record("interrupt: thread 1's frames end at main and _start, outermost",
             names[-2:] == ["main", "_start"] and reason == "outermost", (names, reason))
    check_frames(c, "interrupt", 2, ["background"])
    run("thread 1")
    c.equal("after the interrupt core 0 goes on to its loop head",
            lambda: run_to(line_of("main", LOOP_HEAD)), "main")


def main():
    checks.connect()
    c = checks.Checks("cores")
    run("set backtrace past-main on")  # the frames above main are the start-up's
    check_startup_frames(c)
    check_thread_list(c)
    check_background(c)
    check_counter_writes(c)
    check_interrupt(c)
    c.finish()


main()
