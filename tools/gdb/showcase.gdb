# Commands for a GDB session on the showcase board (`make debug` sources this file).
# `help user-defined` lists them with the first line of each document.

define next-pass
  rwatch vint
  continue
  delete $bpnum
end
document next-pass
Continue to the end of the next loop pass, where main reads vint.
end

define cores
  info threads
end
document cores
List the board's cores as GDB threads.
Thread 1 is core 0 (main); thread 2 is core 1 (background), which waits at its
entry until the board releases it.
end

define board-reset
  monitor reset
  maintenance flush register-cache
end
document board-reset
Reload the image, put the cores at their entry points, read the registers afresh.
GDB does not know that a monitor command changed them, so it is told to forget
the ones it read.
end

python
import re
import time


def passes_completed():
    """The board's count of loop passes completed, or None where the target has no `monitor passes`."""
    try:
        said = gdb.execute("monitor passes", to_string=True)
    except gdb.error:
        return None
    found = re.match(r"\s*(\d+) loop passes completed", said)
    return int(found.group(1)) if found else None


class ShowPlot(gdb.Command):
    """Print the loop passes completed, mcount and the plot signals plot1 and plot2.
The passes completed are the board's count, as `monitor passes' gives it (left
out on a target without that command); mcount is one more than it from its
increment early in a pass to the end of that pass."""

    def __init__(self):
        super().__init__("show-plot", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        passes = passes_completed()
        head = "" if passes is None else "%d passes completed, " % passes
        values = [int(gdb.parse_and_eval(name)) for name in ("mcount", "plot1", "plot2")]
        gdb.write(head + "mcount %d: plot1 %d, plot2 %d\n" % tuple(values))


ShowPlot()


class LiveView(gdb.Command):
    """Show the plot signals and the counters refreshing while the board runs.
Usage: live-view [SECONDS [INTERVAL]] (default 5 seconds, every 0.25 s).
It needs the cores running with GDB still reading memory: non-stop mode
(make debug DEBUG_NON_STOP=1, then continue -a &). One line per refresh:
mcount, plot1, plot2 and background's bcnt1 and bcnt2."""

    NAMES = ("mcount", "plot1", "plot2", "background::bcnt1", "background::bcnt2")
    warned = False

    def __init__(self):
        super().__init__("live-view", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        if not gdb.parameter("non-stop") and not LiveView.warned:
            LiveView.warned = True
            gdb.write("live-view: GDB is in all-stop mode, where the cores are stopped while GDB reads them, so "
                      "the values do not change; in non-stop mode they do (make debug DEBUG_NON_STOP=1, "
                      "then continue -a &).\n")
        words = gdb.string_to_argv(argument)
        seconds = float(words[0]) if words else 5.0
        interval = float(words[1]) if len(words) > 1 else 0.25
        end = time.monotonic() + seconds
        while True:
            shown = ", ".join("%s %d" % (name, int(gdb.parse_and_eval(name))) for name in self.NAMES)
            gdb.write(shown + "\n")
            gdb.flush()
            if time.monotonic() + interval > end:
                break
            time.sleep(interval)


LiveView()
end
