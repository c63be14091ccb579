"""Watchpoints as GDB's ARM targets report them, on items written or read with every
width: each stops, GDB then stands right after the accessing instruction, and
single-stepping from the same point of an earlier pass finds the value changing at
that same instruction. Then two conditional breakpoints at one address (GDB sends
both conditions in one packet): the first whose condition holds stops."""
import gdb

import checks
from checks import line_of, resume, run, run_to, value

LOOP_HEAD = "if (monHook != 0)"
STEP_LIMIT = 20000

# (command, the watched expression, whether stepping can see the access by its value);
# an element the loop sets to the same value at every pass is given another first,
# since GDB reports a write watchpoint only when the value changes.
WATCHES = [
    ("watch datas.b[3]", "datas.b[3]", True),
    ("watch -l *((unsigned char *) &mcount + 3)", "*((unsigned char *) &mcount + 3)", True),
    ("watch -l *((unsigned short *) &mcount + 1)", "*((unsigned short *) &mcount + 1)", True),
    ("watch -l plot1", "plot1", True),
    ("watch -l vshortrecord.x", "vshortrecord.x", True),
    ("watch -l vshortrecord.y", "vshortrecord.y", True),
    ("watch -l ast.count", "ast.count", True),
    ("watch vtriplearray[0][0][1]", "vtriplearray[0][0][1]", True),
    ("rwatch mcount", "mcount", False),
    ("awatch vint", "vint", False),
]


def pc():
    return int(value("$pc"))


def stepped_to_change(expression):
    """From where the core stands, the pc after the instruction that first changes
    the expression, single-stepping."""
    before = str(value(expression))
    for _ in range(STEP_LIMIT):
        run("stepi")
        if str(value(expression)) != before:
            return pc()
    return None


def check_watch(c, command, expression, by_value):
    item = command + ": "
    run_to(line_of("main", LOOP_HEAD))
    if by_value:
        run("set var %s = %s + 99" % (expression, expression))
    stepped = stepped_to_change(expression) if by_value else None
    run_to(line_of("main", LOOP_HEAD))
    if by_value:
        run("set var %s = %s + 99" % (expression, expression))
    run(command)
    number = gdb.breakpoints()[-1].number
    _, stop = resume()
    hit = [b.number for b in getattr(stop, "breakpoints", [])]
    c.equal(item + "stops for it", lambda: hit, [number])
    watched = pc()
    c.matches(item + "right after a load or store", lambda: run("x/i $pc - 4"),
              r"\s(ldr|str|ldm|stm|push|pop|swp)[a-z]*\s")
    if by_value:
        c.equal(item + "pc as single-stepping finds it", lambda: hex(watched), hex(stepped or 0))
    print("%-45s pc 0x%08x  stepping 0x%08x" % (command, watched, stepped or 0))
    run("delete %d" % number)


def check_two_conditions(c):
    """A leftover tbreak with a condition at the loop head, and a breakpoint there
    whose condition comes true later: both in one Z0 packet."""
    head = line_of("main", LOOP_HEAD)
    run_to(head)
    now = int(value("mcount"))
    run("tbreak %s if mcount == %d" % (head, now + 100))
    run("break %s if mcount == %d" % (head, now + 2))
    _, stop = resume()
    c.equal("two conditions at one address: inserted, the true one stops",
            lambda: int(value("mcount")), now + 2)
    c.equal("two conditions at one address: a breakpoint stop", lambda: type(stop).__name__, "BreakpointEvent")
    run("delete")


def main():
    checks.connect()
    c = checks.Checks("watch")
    for command, expression, by_value in WATCHES:
        check_watch(c, command, expression, by_value)
    check_two_conditions(c)
    c.finish()


main()
