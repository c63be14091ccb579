"""GDB in non-stop mode on the board with both cores, typed at GDB's prompt in a
terminal (GDB takes the stops of running threads between commands there, not in a
batch script): core 0 stopped at a breakpoint while core 1 counts on and its
counter is read, core 0's registers read and memory written meanwhile, mcount read
while both run, and showcase.gdb's live-view refreshing."""
import os
import re
import sys
import time
import unittest

from terminal import ROOT, Terminal

IMAGE = os.environ.get("SHOWCASE_IMAGE", os.path.join(ROOT, "build", "sieve.elf"))
LOAD = 0x20000
WHILE_RUNNING = 0.1  # seconds between two reads of a counter that runs


def gdb_on_board():
    """GDB in non-stop mode attached to a board served with both cores. GDB asks no
    qOffsets in non-stop mode, so the symbols are put at the load offset by hand."""
    gdb = ("ulimit -c 0; exec gdb-multiarch -nx -q -x %s -ex 'set pagination off' -ex 'set confirm off' "
           "-ex 'set non-stop on' -ex 'symbol-file -o 0x%x %s' -ex \"target remote $SHOWCASE_REMOTE\""
           % (os.path.join(ROOT, "tools", "gdb", "showcase.gdb"), LOAD, IMAGE))
    env = dict(os.environ, TERM="dumb")
    return Terminal([os.path.join(ROOT, "tools", "with-board"), IMAGE, "--secondary", "--", "sh", "-c", gdb], env)


class NonStop(unittest.TestCase):
    def setUp(self):
        """Connected once both threads are told stopped; the second one's stop comes
        after GDB's first prompt."""
        self.gdb = gdb_on_board()
        self.gdb.read_until(lambda shown: "Thread 2 stopped." in shown and "_start_secondary ()\n" in shown)

    def tearDown(self):
        """disconnect, then quit: GDB 13.1 crashes detaching in non-stop mode; the
        board's cores run on as GDB left them."""
        self.say("disconnect")
        self.gdb.type("quit")
        self.gdb.read_until(lambda shown: False)
        self.assertEqual(0, self.gdb.close(), self.gdb.shown[-1500:])

    def say(self, command):
        """What GDB prints for a command, up to its next prompt."""
        start = len(self.gdb.shown)
        self.gdb.type(command)
        self.gdb.read_to_prompt()
        return self.gdb.shown[start + len(command) + 1:-len("(gdb) ")]

    def value(self, expression):
        return int(re.search(r"\$\d+ = (-?\d+)", self.say("print " + expression)).group(1))

    def test_one_core_stops_while_the_other_runs_on(self):
        self.say("thread 2")
        self.say("continue &")  # core 1 waits for its release, which main gives
        self.say("thread 1")
        self.say("tbreak func2")
        self.assertRegex(self.say("continue"), r"hit Temporary breakpoint 1, func2 \(\)")
        threads = self.say("info threads")
        self.assertRegex(threads, r"\* 1 +Thread 1\.1 \(core 0, primary \(main\)\) +func2 \(\)")
        self.assertRegex(threads, r"2 +Thread 1\.2 \(core 1, secondary \(background\)\) +\(running\)")

        first = self.value("background::bcnt1")
        time.sleep(WHILE_RUNNING)
        self.assertNotEqual(first, self.value("background::bcnt1"), "bcnt1 counts while core 0 stands")
        self.assertRegex(self.say("print $pc"), r"<func2(\+\d+)?>", "core 0's registers while core 1 runs")
        self.say("set var background::bcnt2 = 100")
        self.assertIn(self.value("background::bcnt2"), (100, 101), "memory written while core 1 runs")
        self.assertRegex(self.say("thread 2"), r"\(running\)")
        self.assertIn("Selected thread is running", self.say("print $pc"))

        self.say("thread 1")
        self.say("continue &")
        mcount = self.value("mcount")
        time.sleep(WHILE_RUNNING)
        self.assertGreater(self.value("mcount"), mcount, "mcount read while both cores run")
        self.assertRegex(self.say("info threads"), r"1 +Thread 1\.1 .*\(running\)\n.*2 +Thread 1\.2 .*\(running\)")

        lines = re.findall(r"mcount (\d+), plot1 -?\d+, plot2 -?\d+, background::bcnt1 -?\d+, background::bcnt2 \d+",
                           self.say("live-view 0.5 0.1"))
        self.assertGreaterEqual(len(lines), 3, "live-view refreshes")
        self.assertLess(int(lines[0]), int(lines[-1]), "live-view shows mcount counting")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
