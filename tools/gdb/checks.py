"""Checks run inside gdb-multiarch's Python against the showcase image.

Each item compares what GDB shows with what it must show. A script builds a Checks,
records items, and ends with finish(): a table of the items, the line
"N passed, N failed", and GDB's exit status 1 when any item failed.
"""
import os
import re

import gdb


def run(command):
    """What GDB prints for a command, as a string."""
    return gdb.execute(command, to_string=True)


def value(expression):
    return gdb.parse_and_eval(expression)


def connect():
    """Attaches to the target check-debugger names; an --offset the target cannot
    report (no qOffsets) moves the symbols by hand."""
    offset = os.environ.get("SHOWCASE_OFFSET")
    if offset:
        run("symbol-file -o %s %s" % (offset, os.environ["SHOWCASE_IMAGE"]))
    run("target remote " + os.environ["SHOWCASE_REMOTE"])


class Checks:
    def __init__(self, title):
        self.title = title
        self.rows = []  # (item, passed, detail)

    def record(self, item, passed, detail=""):
        self.rows.append((item, bool(passed), detail))
        if not passed:
            print("FAIL %s: %s" % (item, detail))

    def equal(self, item, actual, expected):
        """actual is a gdb.Value, a Python value or a thunk giving one; it is compared
        as text with expected (so 1.6, 'enumx' and "-1" compare as GDB prints them)."""
        try:
            if callable(actual):
                actual = actual()
            text = str(actual)
        except gdb.error as error:
            self.record(item, False, "GDB error: %s" % error)
            return
        self.record(item, text == str(expected), "shows %r, expected %r" % (text, str(expected)))

    def matches(self, item, text, pattern):
        """text (a string or a thunk giving one) holds a match of the regular expression."""
        try:
            if callable(text):
                text = text()
        except gdb.error as error:
            self.record(item, False, "GDB error: %s" % error)
            return
        self.record(item, re.search(pattern, text), "%r does not match %r" % (text, pattern))

    def finish(self):
        width = max([len(item) for item, _, _ in self.rows] + [4])
        print("\n%s\n%s" % (self.title, "-" * (width + 8)))
        for item, passed, _ in self.rows:
            print("%-*s  %s" % (width, item, "passed" if passed else "FAILED"))
        failed = sum(1 for _, passed, _ in self.rows if not passed)
        print("%d passed, %d failed" % (len(self.rows) - failed, failed))
        try:
            run("detach")  # leaves a real board as it is; simboard's server keeps serving
        except gdb.error:
            pass
        gdb.execute("quit %d" % (1 if failed or not self.rows else 0))
