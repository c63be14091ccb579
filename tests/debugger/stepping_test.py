"""Stepping in pass 1: `step` into func6 and `next` over its stores, a conditional
breakpoint in the innermost func13 with the frames above it, `finish` with the
value returned, and routines called from GDB on the board."""
import re

import gdb

import checks
from checks import line_of, returned, run, run_to, shown

# func6 stores these into vfloat one statement at a time: (shown, bits).
VFLOAT_STORES = [("1", "0x3f800000"), ("-1", "0xbf800000"), ("10", "0x41200000"),
                 ("1.60000002", "0x3fcccccd")]

# Entry arguments of func13(1, 2, 3)'s activations, innermost first, with the locals
# each outer one has computed before its inner call, and what each returns.
FUNC13_FRAMES = [  # (a, c, e, b, d, f, result)
    (37, 52, 0, None, None, None, 11266),
    (15, 21, 1, 37, 52, 1924, 13212),
    (6, 7, 2, 15, 21, 315, 13536),
    (1, 2, 3, 6, 7, 42, 13583),
]

# Called from GDB while main stands in pass 1 at `j = func24();`: integer, char,
# float and double arguments, records passed and returned by value, a pointer result.
CALLS = [
    ("func13(0, 0, 1)", "9"),
    ("func13(1, 2, 3)", "13583"),
    ("func5(0, 255, 2)", "510"),
    ("func14(255)", "510"),
    ("func11(4)", "100"),
    ("test_cond_instr(78, 55)", "918"),
    ("func6(2, 3)", "6"),
    ("func7(2.5, 4)", "10"),
    ("func24()", "55 '7'"),
    ("func28(vshortrecord)", "{x = 1, y = 2}"),
    ("func4(ast).count", "12347"),
    ("func26()", r'0x[0-9a-f]+ <x1> "Babel Fish"'),
]


def check_step_into_func6(c):
    c.equal("stops at vfloat = 2.0f", lambda: run_to(line_of("main", "vfloat = 2.0f;")), "main")
    run("next")
    c.shows("vfloat", "2", "next: main stores 2.0 into vfloat")
    run("step")
    c.equal("step enters func6", lambda: gdb.selected_frame().name(), "func6")
    c.equal("func6 arguments", lambda: run("info args"), "a = 2\nb = 3\n")
    for number, (expected, bits) in enumerate(VFLOAT_STORES, 1):
        run("next")
        c.shows("vfloat", expected, "func6 next %d: vfloat" % number)
        c.shows("/x vfloat", bits, "func6 next %d: vfloat bits" % number)
    c.equal("finish func6 returns 2 * 3", returned, "6")
    c.equal("finish lands in main", lambda: gdb.selected_frame().name(), "main")
    c.shows("vfloat", "1.60000002", "vfloat after func6 returned")


def check_innermost_func13(c):
    c.equal("stops in func13 once e is 0", lambda: run_to("func13 if e == 0"), "func13")
    frames = run("backtrace").splitlines()
    for level, (a, c_in, e, b, d, f, _) in enumerate(FUNC13_FRAMES):
        c.matches("backtrace #%d: func13(%d, %d, %d)" % (level, a, c_in, e), lambda: frames[level],
                  r"^#%d .*func13 \(a=%d, c=%d, e=%d\) at .*sieve\.c:\d+$" % (level, a, c_in, e))
        if b is not None:
            frame = gdb.selected_frame()
            for _ in range(level):
                frame = frame.older()
            c.equal("frame %d locals b, d, f" % level,
                    lambda: [int(frame.read_var(name)) for name in "bdf"], [b, d, f])
    depth = len(FUNC13_FRAMES)
    c.matches("backtrace #%d: main" % depth, lambda: frames[depth], r"^#%d .* in main \(\) at " % depth)
    c.equal("backtrace ends at main", len(frames), depth + 1)
    run("up %d" % depth)
    c.matches("up %d selects main at the call" % depth, lambda: run("frame"),
              re.escape("func13(1, 2, 3);"))
    run("down %d" % depth)
    for level, (_, _, e, _, _, _, result) in enumerate(FUNC13_FRAMES):
        c.equal("finish func13 with e = %d returns %d" % (e, result), returned, str(result))
    c.equal("the last finish lands in main", lambda: gdb.selected_frame().name(), "main")


def check_finish_func24(c):
    c.equal("stops in func24", lambda: run_to("func24"), "func24")
    c.equal("finish func24 returns the char 55", returned, "55 '7'")
    c.matches("finish stands at the assignment in main", lambda: run("frame"), re.escape("j = func24();"))


def check_calls(c):
    """Each call runs on the board and leaves main's frame as it was."""
    before = run("info registers pc sp")
    for expression, expected in CALLS:
        c.matches("print %s" % expression, lambda: shown(expression), "^%s$" % expected)
    c.equal("pc and sp after the calls", lambda: run("info registers pc sp"), before)
    c.equal("the loop goes on after the calls", lambda: run_to("func25"), "func25")


def main():
    checks.connect()
    c = checks.Checks("stepping")
    check_step_into_func6(c)
    check_innermost_func13(c)
    check_finish_func24(c)
    check_calls(c)
    c.finish()


main()
