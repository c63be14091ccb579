"""`make debug` ends with GDB's exit status, whatever was typed: Ctrl-C while the
board runs interrupts the board, not make (no "Interrupt", no status 130), and
`quit 3` reaches make as GDB's status 3."""
import sys
import unittest

from terminal import make_debug


def session(commands, interrupt_after=None):
    """Types commands at GDB's prompts (answering y to "Quit anyway?"); after the
    command interrupt_after has started the board, Ctrl-C. The transcript and
    make's exit status."""
    terminal = make_debug()
    try:
        for command in commands:
            terminal.read_to_prompt()
            terminal.type(command)
            if command == interrupt_after:
                terminal.read_until(lambda shown: shown.endswith("Continuing.\n"))
                terminal.interrupt()
        terminal.read_until(lambda shown: shown.endswith("(y or n) "))
        terminal.type("y")
        terminal.read_until(lambda shown: False)
    finally:
        status = terminal.close()
    return terminal.shown, status


class MakeDebug(unittest.TestCase):
    def test_ctrl_c_stops_the_board_and_quit_ends_make_with_gdbs_status_0(self):
        shown, status = session(["continue", "quit"], interrupt_after="continue")
        self.assertRegex(shown, r"Thread \d+ received signal SIGINT, Interrupt\.")
        self.assertNotRegex(shown, r"\*\*\* .*(Interrupt|Error)")
        self.assertEqual(0, status, shown[-1500:])

    def test_quit_with_a_status_reaches_make(self):
        shown, status = session(["quit 3"])
        self.assertRegex(shown, r"make: \*\*\* \[Makefile:\d+: debug\] Error 3")
        self.assertEqual(2, status)  # make's own status for a recipe that failed


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
