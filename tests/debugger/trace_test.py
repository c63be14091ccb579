"""Tracepoints and dynamic printf through gdb-multiarch, typed at its prompt in a
terminal (dprintf's text reaches GDB's console while the board runs, which a batch
script does not show): a tracepoint on func2 collecting mcount, plot1 and $regs over
every pass, looked at frame by frame with tfind and tdump, saved with tsave and read
back by a new GDB with target tfile; a conditional tracepoint; while-stepping; a
trace state variable counting hits; a tracepoint on each core; dprintf run by the
board. In none of them does the board stop but where a breakpoint says so."""
import os
import re
import sys
import tempfile
import unittest

from terminal import ROOT, Terminal

IMAGE = os.environ.get("SHOWCASE_IMAGE", os.path.join(ROOT, "build", "sieve.elf"))
SOURCE = os.path.join(ROOT, "demo", "sieve.c")
LOAD = 0x20000
PASSES = 40  # tracepoint hits looked at one by one
PERIOD = 1000  # passes of the triangle and the square wave


def plot1_at(mcount):
    """The triangle wave after pass mcount: from -15000, 60 up in the first half of
    each period, 60 down in the second."""
    value = -15000
    for m in range(1, mcount + 1):
        value += 60 if m % PERIOD < PERIOD // 2 else -60
    return value


def source_line(text):
    with open(SOURCE) as source:
        for number, line in enumerate(source, 1):
            if text in line:
                return number
    raise LookupError(text)


def terminal_gdb(*commands, board_options=()):
    """gdb-multiarch in a terminal, on a board of its own when board_options is not
    None, with commands given on its command line."""
    gdb = "ulimit -c 0; exec gdb-multiarch -nx -q -ex 'set pagination off' -ex 'set confirm off'"
    for command in commands:
        gdb += " -ex \"%s\"" % command
    env = dict(os.environ, TERM="dumb")
    if board_options is None:
        return Terminal(["sh", "-c", gdb], env)
    return Terminal([os.path.join(ROOT, "tools", "with-board"), IMAGE, *board_options, "--", "sh", "-c", gdb],
                    env)


class Session:
    """What GDB prints for each command typed at its prompt."""

    def __init__(self, terminal):
        self.gdb = terminal
        self.gdb.read_to_prompt()

    def say(self, command):
        start = len(self.gdb.shown)
        self.gdb.type(command)
        self.gdb.read_to_prompt()
        return self.gdb.shown[start + len(command) + 1:-len("(gdb) ")]

    def define(self, command, lines):
        """A command that reads lines up to `end` (actions, while-stepping)."""
        self.gdb.type(command)
        for line in lines:
            self.gdb.read_to_prompt(">")
            self.gdb.type(line)
        self.gdb.read_to_prompt()

    def value(self, expression):
        return int(re.search(r"\$\d+ = (-?\d+)", self.say("print " + expression)).group(1))

    def close(self):
        self.gdb.type("quit")
        self.gdb.read_until(lambda shown: False)
        return self.gdb.close()


def on_board(*options):
    """GDB attached to a board of its own, stopped at the head of main."""
    session = Session(terminal_gdb("symbol-file %s" % IMAGE, "target remote $SHOWCASE_REMOTE",
                                   board_options=options))
    session.say("break main")
    session.say("continue")
    session.say("delete")
    return session


class Tracing(unittest.TestCase):
    def setUp(self):
        self.sessions = []

    def tearDown(self):
        for session in self.sessions:
            self.assertEqual(0, session.close(), session.gdb.shown[-1500:])

    def board(self, *options):
        session = on_board(*options)
        self.sessions.append(session)
        return session

    def run_until(self, gdb, mcount, tracing=True):
        """Runs until func2b of pass mcount, where a breakpoint the board evaluates
        stops it: the only stop on the way. Then tracing stops."""
        gdb.say("tbreak func2b if mcount == %d" % mcount)
        shown = gdb.say("continue")
        self.assertEqual(1, len(re.findall(r"hit Temporary breakpoint", shown)), shown)
        self.assertEqual(1, len(re.findall(r"^Thread \d+ hit|^Breakpoint|^Program", shown, re.M)), shown)
        self.assertEqual(mcount, gdb.value("mcount"))
        if tracing:
            gdb.say("tstop")
        return shown

    def frames(self, gdb):
        return int(re.search(r"Collected (\d+) trace frames", gdb.say("tstatus")).group(1))

    def test_every_pass_collected_and_saved(self):
        gdb = self.board()
        gdb.say("trace func2")
        gdb.define("actions", ["collect mcount, plot1, $regs", "end"])
        gdb.say("tstart")
        self.assertIn("Trace is running on the target.", gdb.say("tstatus"))
        self.run_until(gdb, PASSES)
        status = gdb.say("tstatus")
        self.assertIn("Trace stopped by a tstop command", status)
        self.assertIn("Collected %d trace frames." % PASSES, status)

        for frame in range(PASSES):
            self.assertRegex(gdb.say("tfind"), r"Found trace frame %d, tracepoint \d+" % frame)
            mcount = gdb.value("mcount")
            self.assertEqual(frame + 1, mcount, "mcount rises by one from frame to frame")
            self.assertEqual(plot1_at(mcount), gdb.value("plot1"), "plot1 of pass %d" % mcount)
        self.assertIn("<unavailable>", gdb.say("print plot2"), "plot2 was not collected")
        self.assertIn("collected on core 0, primary (main) at pc", gdb.say("monitor tframe"))
        self.assertIn("Target failed to find requested trace frame", gdb.say("tfind"))

        dump = gdb.say("tfind 6") + gdb.say("tdump")
        self.assertRegex(dump, r"Data collected at tracepoint \d+, trace frame 6:")
        self.assertIn("mcount = 7\n", dump)
        self.assertIn("plot1 = %d\n" % plot1_at(7), dump)
        for register in ["r0", "r7", "r12", "sp", "lr", "cpsr"]:
            self.assertRegex(dump, r"\n%s +0x[0-9a-f]+ " % register)
        self.assertRegex(dump, r"\npc +0x[0-9a-f]+ +0x[0-9a-f]+ <func2\+\d+>")
        gdb.say("tfind none")

        with tempfile.TemporaryDirectory() as scratch:
            saved = os.path.join(scratch, "func2.tf")
            gdb.say("tsave %s" % saved)
            # The file holds no load offset: the symbols go where the board ran them.
            reader = Session(terminal_gdb("symbol-file -o 0x%x %s" % (LOAD, IMAGE), "target tfile %s" % saved,
                                          board_options=None))
            self.sessions.append(reader)
            status = reader.say("tstatus")
            self.assertIn("Using a trace file.", status)
            self.assertIn("Collected %d trace frames." % PASSES, status)
            for frame in range(PASSES):
                self.assertIn("Found trace frame %d" % frame, reader.say("tfind %d" % frame))
                self.assertEqual(frame + 1, reader.value("mcount"))
                self.assertEqual(plot1_at(frame + 1), reader.value("plot1"))
            # tdump shows nothing here: GDB 13.1 places the tracepoint it makes from the
            # file at func2's first instruction, not where the frames were collected.
            self.assertRegex(reader.say("print $pc"), r"<func2\+\d+>")
            self.assertRegex(reader.say("info registers sp"), r"sp +0x[0-9a-f]+")

    def test_conditional_tracepoint(self):
        gdb = self.board()
        gdb.say("trace func2 if mcount % 10 == 0")
        gdb.define("actions", ["collect mcount", "end"])
        gdb.say("tstart")
        self.run_until(gdb, 45)
        self.assertEqual(4, self.frames(gdb))
        for frame in range(4):
            gdb.say("tfind %d" % frame)
            self.assertEqual(10 * (frame + 1), gdb.value("mcount"))

    def test_while_stepping(self):
        """A hit and three steps after it: four frames a pass, one instruction apart."""
        gdb = self.board()
        gdb.say("trace func2a")
        gdb.define("actions", ["collect $regs", "while-stepping 3", "collect $regs", "end", "end"])
        gdb.say("tstart")
        self.run_until(gdb, 5)
        self.assertEqual(5 * 4, self.frames(gdb))
        pcs = []
        for frame in range(8):
            gdb.say("tfind %d" % frame)
            pcs.append(gdb.value("/d $pc"))
        self.assertEqual(pcs[:4], pcs[4:], "each pass steps the same instructions")
        self.assertEqual([pcs[0] + 4 * step for step in range(4)], pcs[:4])

    def test_state_variable_counts_hits(self):
        gdb = self.board()
        self.assertIn("created", gdb.say("tvariable $hits = 0"))
        gdb.say("trace func2")
        gdb.define("actions", ["teval $hits = $hits + 1", "collect $hits, mcount", "end"])
        gdb.say("tstart")
        self.run_until(gdb, 25)
        for frame in (0, 11, 24):
            gdb.say("tfind %d" % frame)
            self.assertEqual(frame + 1, gdb.value("$hits"), "the count in frame %d" % frame)
            self.assertEqual(frame + 1, gdb.value("mcount"))
        gdb.say("tfind none")
        self.assertEqual(25, gdb.value("$hits"), "the board's count at the end")
        self.assertRegex(gdb.say("info tvariables"), r"\$hits +0 +25")

    def test_a_frame_records_its_core(self):
        """A tracepoint in the second core's countdown (one hit in 10000 counts) and
        one on func2 of the first."""
        gdb = self.board("--secondary")
        gdb.say("trace %s:%d if background::bcnt1 %% 10000 == 0" % (SOURCE, source_line("bcnt1 = bcnt1 - 1;")))
        gdb.define("actions", ["collect background::bcnt1", "end"])
        gdb.say("trace func2")
        gdb.define("actions", ["collect mcount", "end"])
        gdb.say("tstart")
        self.run_until(gdb, 200)
        self.assertIn("Found trace frame", gdb.say("tfind tracepoint 2"))
        self.assertIn("collected on core 1, secondary (background) at pc", gdb.say("monitor tframe"))
        self.assertEqual(0, gdb.value("background::bcnt1") % 10000)
        gdb.say("tfind none")
        self.assertIn("Found trace frame", gdb.say("tfind tracepoint 3"))
        self.assertIn("collected on core 0, primary (main) at pc", gdb.say("monitor tframe"))

    def test_dprintf_prints_while_the_board_runs(self):
        gdb = self.board()
        gdb.say("set dprintf-style agent")
        gdb.say('dprintf func2,"mcount %d plot1 %d\\n", mcount, plot1')
        self.assertIn("dprintf", gdb.say("info breakpoints"))
        shown = self.run_until(gdb, 30, tracing=False)
        printed = re.findall(r"^mcount (\d+) plot1 (-?\d+)$", shown, re.M)
        self.assertEqual([(str(m), str(plot1_at(m))) for m in range(1, 31)], printed)
        self.assertLess(shown.index("mcount 30 plot1"), shown.index("hit Temporary breakpoint"),
                        "printed before the board stopped")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
