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

define show-plot
  printf "pass %d: plot1 %d, plot2 %d\n", mcount, plot1, plot2
end
document show-plot
Print the loop pass count mcount and the plot signals plot1 and plot2.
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
import time


class LiveView(gdb.Command):
    """Show the plot signals and the counters refreshing while the board runs.
Usage: live-view [SECONDS [INTERVAL]] (default 5 seconds, every 0.25 s).
It needs the cores running with GDB still reading memory: non-stop mode
(make debug DEBUG_NON_STOP=1, then continue -a &). One line per refresh:
mcount, plot1, plot2 and background's bcnt1 and bcnt2."""

    NAMES = ("mcount", "plot1", "plot2", "background::bcnt1", "background::bcnt2")

    def __init__(self):
        super().__init__("live-view", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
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
