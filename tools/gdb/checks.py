"""Checks run inside gdb-multiarch's Python against the showcase image.

Each item compares what GDB shows with what it must show. A script builds a Checks,
records items, and ends with finish(): a table of the items, the line
"N passed, N failed", and GDB's exit status 1 when any item failed. Every command
that resumes the target is bounded in time (STEP_SECONDS): when no stop comes, the
target is interrupted, the item fails and the check ends. check-debugger runs the
script through run_script(), which ends a script that stopped before its finish()
with one line of reason and the table so far. A check that cannot start (the target
unreachable, or not at the entry) is one failed item "connect" of its own suite.

One module, because every check script imports it whole: the item kinds, the time
bound on resuming commands and the closing table share the session's state.
"""
import contextlib
import os
import re
import runpy
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

import gdb

STEP_SECONDS = float(os.environ.get("SHOWCASE_STEP_SECONDS") or 60)


class StepTimeout(Exception):
    """A command saw no stop of the target within STEP_SECONDS."""


_timed_out = None  # the message of the StepTimeout that ended the check
_timeout_recorded = False  # whether an item has recorded it as its failure


class _Watchdog:
    """One thread for the whole session that interrupts the target, as Ctrl-C does,
    when the command it is armed for runs past its deadline (a thread per command
    made the check two and a half times slower)."""
    POLL_SECONDS = 0.25

    def __init__(self):
        self._armed = None  # (generation, deadline) of the running command
        self._generation = 0
        self.expired = None  # the generation that ran out
        threading.Thread(target=self._watch, daemon=True).start()

    def arm(self):
        self._generation += 1
        self._armed = (self._generation, time.monotonic() + STEP_SECONDS)
        return self._generation

    def disarm(self):
        self._armed = None

    def _watch(self):
        while True:
            time.sleep(self.POLL_SECONDS)
            armed = self._armed
            if armed and time.monotonic() > armed[1]:
                self._armed = None
                gdb.post_event(lambda generation=armed[0]: self._expire(generation))

    def _expire(self, generation):  # in GDB's thread, through its event queue
        if generation == self._generation:
            self.expired = generation
            gdb.execute("interrupt")


_watchdog = None


@contextlib.contextmanager
def _bounded(command):
    """Interrupts the target when command runs longer than STEP_SECONDS, and
    raises StepTimeout for it."""
    global _timed_out, _watchdog
    if _watchdog is None:
        _watchdog = _Watchdog()
    generation = _watchdog.arm()
    try:
        yield
    except gdb.error:
        if _watchdog.expired != generation:
            raise
    finally:
        _watchdog.disarm()
    if _watchdog.expired == generation:
        _timed_out = "no stop within %g s of '%s'" % (STEP_SECONDS, command)
        raise StepTimeout(_timed_out)


def run(command):
    """What GDB prints for a command, as a string."""
    with _bounded(command):
        return gdb.execute(command, to_string=True)


def value(expression):
    return gdb.parse_and_eval(expression)


def shown(expression):
    """What print shows for an expression, without "$N = ". A leading print format
    ("/x vfloat", "/d flags") formats the value so."""
    if expression.startswith("/"):
        letter, expression = expression[1:].split(" ", 1)
        return value(expression).format_string(format=letter)
    return str(value(expression))


def leaves(val, path=""):
    """(path, value) of every scalar element and member of a value, by name."""
    kind = val.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_ARRAY:
        low, high = kind.range()
        for index in range(low, high + 1):
            yield from leaves(val[index], "%s[%d]" % (path, index))
    elif kind.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        for field in kind.fields():
            yield from leaves(val[field], "%s.%s" % (path, field.name))
    else:
        yield path, val


_sources = {}


def source_line(symtab, line):
    """The text of a line of a symbol table's source file."""
    name = symtab.fullname()
    if name not in _sources:
        with open(name) as source:
            _sources[name] = source.read().splitlines()
    return _sources[name][line - 1]


def current_line():
    """The source text of the line the selected frame stands at."""
    sal = gdb.selected_frame().find_sal()
    return source_line(sal.symtab, sal.line)


def line_of(function, text):
    """FILE:LINE of the first line from the start of function on that holds text, a
    breakpoint location that follows the source when lines move."""
    symbol = gdb.lookup_global_symbol(function) or gdb.lookup_static_symbol(function)
    if symbol is None:
        raise gdb.error("no function %s" % function)
    line = symbol.line
    while text not in source_line(symbol.symtab, line):
        line += 1
    return "%s:%d" % (symbol.symtab.filename, line)


def run_to(location):
    """Continues to a temporary breakpoint at location; the name of the function the
    target stopped in."""
    run("tbreak " + location)
    run("continue")
    return gdb.selected_frame().name()


@contextlib.contextmanager
def restored(expression):
    """Puts the bytes of the object back as they were when the block ends, for checks
    that write a variable the program itself never writes."""
    target = value(expression)
    address, size = int(target.address), target.type.sizeof
    inferior = gdb.selected_inferior()
    saved = inferior.read_memory(address, size).tobytes()
    try:
        yield
    finally:
        inferior.write_memory(address, saved)


def returned():
    """`finish`, and the value it reports and records in the value history."""
    count = gdb.history_count()
    run("finish")
    return gdb.history(0) if gdb.history_count() > count else "no value returned"


def printed(command):
    """Everything a command prints, also when it fails, the error message then last:
    a target's console output before it refuses a monitor command, for one."""
    with tempfile.NamedTemporaryFile("r", suffix=".log") as log:
        for setting in ("file " + log.name, "overwrite on", "redirect on", "enabled on"):
            gdb.execute("set logging " + setting)
        try:
            with _bounded(command):
                gdb.execute(command)
        except gdb.error as error:
            print(error)
        finally:
            gdb.execute("set logging enabled off")
        return log.read()


def resume(command="continue"):
    """Runs a command that resumes the target; what it printed (console messages of
    the target included) and the stop event that ended it, None when none came."""
    stops = []
    handler = stops.append
    gdb.events.stop.connect(handler)
    try:
        text = run(command)
    finally:
        gdb.events.stop.disconnect(handler)
    return text, stops[-1] if stops else None


def interrupted(command="continue"):
    """resume(command), interrupted as Ctrl-C does once GDB has the target running."""
    asked = []

    def on_running(_):
        if not asked:  # once: GDB may resume several times within one command
            asked.append(True)
            gdb.post_event(lambda: gdb.execute("interrupt"))

    gdb.events.cont.connect(on_running)
    try:
        return resume(command)
    finally:
        gdb.events.cont.disconnect(on_running)


def connect(at_entry=False):
    """Attaches to the target check-debugger names; an --offset the target cannot
    report (no qOffsets) moves the symbols by hand. With at_entry, the primary core
    must stand at the image's entry _start: simboard is reset to it. A target that
    cannot be reached, or another target left elsewhere, ends the check as one
    failed item "connect" and exit status 2."""
    offset = os.environ.get("SHOWCASE_OFFSET")
    if offset:
        run("symbol-file -o %s %s" % (offset, os.environ["SHOWCASE_IMAGE"]))
    remote = os.environ["SHOWCASE_REMOTE"]
    try:
        run("target remote " + remote)
    except gdb.error as error:
        reason = str(error).rstrip(".")
        reason = reason[len(remote) + 2:] if reason.startswith(remote + ": ") else reason
        _not_started("cannot connect to %s: %s" % (remote, reason))
    if at_entry and not _at_entry() and _is_simboard():
        run("monitor reset")
        run("maintenance flush register-cache")
    if at_entry and not _at_entry():
        _not_started("the target stands at %s, not at the image's entry _start (0x%x);"
                     " load the image and reset the core before the check" % (
                         str(value("$pc")), int(value("(unsigned int) &_start"))))


NOT_STARTED = "check-debugger"  # the suite and class of a check that could not start


def _not_started(reason):
    """Ends a check that could not start: one line, a JUnit suite with the failed
    item "connect", exit status 2."""
    _report("check-debugger: " + reason)
    junit = os.environ.get("SHOWCASE_JUNIT")
    if junit:
        write_junit(junit, NOT_STARTED, [("connect", False, reason, 0.0)], None)
    gdb.execute("quit 2")


def _at_entry():
    return int(value("(unsigned int) $pc")) == int(value("(unsigned int) &_start"))


def _is_simboard():
    """simboard answers `monitor offset` with its load offset; a probe does not."""
    try:
        return re.match(r"load offset 0x[0-9a-f]{8}$", printed("monitor offset").strip()) is not None
    except gdb.error:
        return False


def _report(text):
    """Prints a line of the report: into the file SHOWCASE_REPORT names, where
    check-debugger --quiet sends GDB's own output elsewhere, else to GDB's output."""
    path = os.environ.get("SHOWCASE_REPORT")
    if path:
        with open(path, "a") as report:
            report.write(text + "\n")
    else:
        print(text)


_ERROR = object()  # what _evaluate returns for an expression GDB could not evaluate
_current = None  # the Checks of the running script, for ended()


class Checks:
    def __init__(self, title):
        global _current
        _current = self
        self.title = title
        self.rows = []  # (item, passed, detail, seconds)
        self._names = {}  # how often each item name was recorded
        self._since = time.monotonic()

    def record(self, item, passed, detail=""):
        """A result; an item named as an earlier one gets its number appended (" #2"),
        since CI tools key the results by class and name."""
        now = time.monotonic()
        self._names[item] = self._names.get(item, 0) + 1
        if self._names[item] > 1:
            item = "%s #%d" % (item, self._names[item])
        self.rows.append((item, bool(passed), detail, now - self._since))
        self._since = now
        if not passed:
            print("FAIL %s: %s" % (item, detail))

    def _evaluate(self, item, what):
        """what, or what() when it is a thunk; _ERROR after recording a GDB error as
        the item's failure. A StepTimeout is recorded as the item's failure and ends
        the check."""
        global _timeout_recorded
        try:
            return what() if callable(what) else what
        except gdb.error as error:
            self.record(item, False, "GDB error: %s" % error)
            return _ERROR
        except StepTimeout as timeout:
            self.record(item, False, str(timeout))
            _timeout_recorded = True
            raise

    def equal(self, item, actual, expected):
        """actual is a gdb.Value, a Python value or a thunk giving one; it is compared
        as text with expected (so 1.6, 'enumx' and "-1" compare as GDB prints them)."""
        text = self._evaluate(item, lambda: str(actual() if callable(actual) else actual))
        if text is _ERROR:
            return
        self.record(item, text == str(expected), "shows %r, expected %r" % (text, str(expected)))

    def matches(self, item, text, pattern):
        """text (a string or a thunk giving one) holds a match of the regular expression."""
        text = self._evaluate(item, text)
        if text is _ERROR:
            return
        self.record(item, re.search(pattern, text), "%r does not match %r" % (text, pattern))

    def shows(self, expression, expected, item=None):
        """What print shows for expression (see shown) is expected."""
        self.equal(item or expression, lambda: shown(expression), expected)

    def finish(self, stopped=None):
        """The table (with the detail of each failed item), the count, the JUnit
        file SHOWCASE_JUNIT names; then detaches and quits. stopped: why the script
        ended before its last item."""
        failed = sum(1 for _, passed, _, _ in self.rows if not passed)
        width = max([len(item) for item, _, _, _ in self.rows] + [4])
        _report("\n%s\n%s" % (self.title, "-" * (width + 8)))
        for item, passed, detail, _ in self.rows:
            _report("%-*s  %s" % (width, item, "passed" if passed else "FAILED  " + detail))
        if stopped:
            _report("stopped before the end: %s" % stopped)
        _report("%d passed, %d failed" % (len(self.rows) - failed, failed))
        junit = os.environ.get("SHOWCASE_JUNIT")
        if junit:
            write_junit(junit, self.title, self.rows, stopped)
        try:
            run("detach")  # leaves a real board as it is; simboard's server keeps serving
        except (gdb.error, StepTimeout):
            pass
        gdb.execute("quit %d" % (1 if failed or stopped or not self.rows else 0))


def write_junit(path, title, rows, stopped):
    """The items as one JUnit XML test suite, each a test case; a failed item has a
    failure element; why a check stopped early goes into the suite's system-err."""
    suite = ET.Element("testsuite", name=title, tests=str(len(rows)),
                       failures=str(sum(1 for _, passed, _, _ in rows if not passed)),
                       errors="0", skipped="0",
                       time="%.3f" % sum(seconds for _, _, _, seconds in rows))
    for item, passed, detail, seconds in rows:
        case = ET.SubElement(suite, "testcase", classname=title, name=item, time="%.3f" % seconds)
        if not passed:
            ET.SubElement(case, "failure", message=detail)
    if stopped:
        ET.SubElement(suite, "system-err").text = "stopped before the end: %s" % stopped
    root = ET.Element("testsuites")
    root.append(suite)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


def run_script(path):
    """Runs a check script; when it stops before its finish() (a step that saw no
    stop, an error), the table so far, one line of why, and a failure: no traceback,
    since CI reads the table and the JUnit file."""
    try:
        runpy.run_path(path, run_name="__main__")
        reason = "the script ended without its finish()"
    except StepTimeout:
        reason = _timed_out
    except gdb.error as error:
        reason = "GDB error: %s" % str(error).rstrip(".")
    except Exception as error:  # a fault in the script itself: name it and its line
        where = error.__traceback__
        while where.tb_next:
            where = where.tb_next
        reason = "%s: %s (%s:%d)" % (type(error).__name__, error,
                                     os.path.basename(where.tb_frame.f_code.co_filename), where.tb_lineno)
    if _current is None:
        _report("check-debugger: the script stopped before its first item: " + reason)
        junit = os.environ.get("SHOWCASE_JUNIT")
        if junit:
            write_junit(junit, NOT_STARTED, [("start", False, reason, 0.0)], None)
        gdb.execute("quit 2")
    if not (_timed_out and _timeout_recorded):  # a failed item for CI, named by where it stopped
        last = _current.rows[-1][0] if _current.rows else "the start"
        _current.record("after %s" % last, False, reason)
    _current.finish(stopped=reason)
