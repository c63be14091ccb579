"""Checks run inside gdb-multiarch's Python against the showcase image.

Each item compares what GDB shows with what it must show. A script builds a Checks,
records items, and ends with finish(): a table of the items, the line
"N passed, N failed", and GDB's exit status 1 when any item failed.
"""
import contextlib
import os
import re
import tempfile

import gdb


def run(command):
    """What GDB prints for a command, as a string."""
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


def connect():
    """Attaches to the target check-debugger names; an --offset the target cannot
    report (no qOffsets) moves the symbols by hand."""
    offset = os.environ.get("SHOWCASE_OFFSET")
    if offset:
        run("symbol-file -o %s %s" % (offset, os.environ["SHOWCASE_IMAGE"]))
    run("target remote " + os.environ["SHOWCASE_REMOTE"])


_ERROR = object()  # what _evaluate returns for an expression GDB could not evaluate


class Checks:
    def __init__(self, title):
        self.title = title
        self.rows = []  # (item, passed, detail)

    def record(self, item, passed, detail=""):
        self.rows.append((item, bool(passed), detail))
        if not passed:
            print("FAIL %s: %s" % (item, detail))

    def _evaluate(self, item, what):
        """what, or what() when it is a thunk; _ERROR after recording a GDB error as
        the item's failure."""
        try:
            return what() if callable(what) else what
        except gdb.error as error:
            self.record(item, False, "GDB error: %s" % error)
            return _ERROR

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
