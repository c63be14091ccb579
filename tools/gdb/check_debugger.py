"""The debugger check: stops the showcase image at known points of its first loop
passes and compares what GDB shows with the values the system must have there.

Standard GDB only (breakpoints, continue, next, finish, print, ptype, info address),
so it runs against any remote target that holds the image stopped at its entry. The
run, in the order the image reaches the stops: at main, the types, the names as C
shows them and the initial values; the sine table at the loop head; within pass 1
the locals of func2 and func9, the float stores, the bit-field writer, func10's
shared register, func13's frames, sieve's locals and the union stores, each store or
local with what it must show; the state after pass 1, with overlays written through
one member and read through another; the bit-field writer on all-ones storage in
pass 2; the state after passes 2 to 5.

One script, in the order the image reaches its stops: each stop's items need the
state the stops before it left, so the script is as long as the list of stops.
"""
import re
import textwrap

import gdb

import checks
from checks import current_line, line_of, run, run_to, shown, value

ZERO = object()  # an initial value: every element and member reads 0


def text(block):
    return textwrap.dedent(block).strip("\n")


# ---------------------------------------------------------------------------
# Types

RECORDS = [  # (type, ptype, sizeof)
    ("struct vstruct1_s", """
        type = struct vstruct1_s {
            int x;
            int y;
        }""", 8),
    ("struct struct4", """
        type = struct struct4 {
            struct struct5 *pstruct5;
            struct struct5 **ppstruct5;
            struct struct5 *pastruct5[2];
        }""", 16),
    ("struct struct5", """
        type = struct struct5 {
            struct struct4 *pstruct4;
            struct struct4 **ppstruct4;
            struct struct4 *pastruct4[2];
        }""", 16),
    ("struct struct1", """
        type = struct struct1 {
            const char *word;
            int count;
            struct struct1 *left;
            struct struct1 *right;
            int field1 : 2;
            unsigned int field2 : 3;
        }""", 20),
    ("struct union1", """
        type = struct union1 {
            char *word;
            int count;
            struct struct1 *left;
            struct struct1 *right;
            union {
                int ival;
                float fval;
                char *pval;
            } uval;
            int field1 : 2;
            unsigned int field2 : 3;
        }""", 24),
    ("struct struct2", """
        type = struct struct2 {
            char *word;
            int count;
            char name[10];
        }""", 20),
    ("struct struct6", """
        type = struct struct6 {
            int x;
            struct struct7 vstruct7;
            int y;
        }""", 16),
    # Declared inside struct6, but C gives struct7 file scope.
    ("struct struct7", """
        type = struct struct7 {
            char *word;
            int count;
        }""", 8),
    ("struct abc", """
        type = struct abc {
            int x;
            int y;
        }""", 8),
    ("union tunion", """
        type = union tunion {
            int z1;
            short z2;
            char z3;
            struct abc z4;
        }""", 8),
    ("struct shortrecord", """
        type = struct shortrecord {
            short x;
            short y;
        }""", 4),
    ("datas", """
        type = union {
            unsigned char b[4];
            unsigned short w[2];
            unsigned long l[1];
        }""", 4),
    ("struct bfield", """
        type = struct bfield {
            int a : 1;
            int b : 2;
            int c : 3;
            int d : 7;
            int e : 8;
            int f : 15;
            int g : 1;
            int h : 15;
            int i : 1;
            int j : 16;
            unsigned int k : 1;
            unsigned int l : 2;
            unsigned int m : 16;
            long n;
            char o;
            int p : 15;
            char q : 6;
            char r : 1;
        }""", 24),
    # The enumerations are one byte; enumtyp reads signed (enumx, below).
    ("enum enumtyp", "type = enum enumtyp {enum1, enum2, enum4 = 4, enum7 = 7, enum8, enumx = -1}", 1),
    ("FALSE", "type = enum {FALSE, TRUE}", 1),
    ("monHook", "type = void (*)(void)", 4),
    ("watchdogTrigger", "type = void (*)(void)", 4),
    ("funcptr", "type = int (*)(void)", 4),
]

ALIASES = [  # (alias, whatis: what it stands for, sizeof)
    ("tdef1", "int", 4),
    ("tdef2", "short [10]", 20),
    ("tarray", "int [10]", 40),
    ("strtype1", "struct struct1", 20),
    ("structarray", "struct struct1 [10]", 200),
    ("undefarray", "char []", 0),  # no length given: GDB counts no element
    ("undefptr", "undefarray *", 4),
]

ENUMERATORS = [("enum1", 0), ("enum2", 1), ("enum4", 4), ("enum7", 7), ("enum8", 8),
               ("enumx", -1), ("FALSE", 0), ("TRUE", 1)]

# Where each bit-field and the members between them lie: (record, member, bits wide
# or None for a whole member, word of the record counted from 1, its highest bit).
# Bit 31 is the most significant bit of a word, the top bit of its first byte.
LAYOUT = [
    ("struct1", "field1", 2, 5, 31), ("struct1", "field2", 3, 5, 29),
    ("union1", "field1", 2, 6, 31), ("union1", "field2", 3, 6, 29),
    ("bfield", "a", 1, 1, 31), ("bfield", "b", 2, 1, 30), ("bfield", "c", 3, 1, 28),
    ("bfield", "d", 7, 1, 25), ("bfield", "e", 8, 1, 18),
    ("bfield", "f", 15, 2, 31), ("bfield", "g", 1, 2, 16), ("bfield", "h", 15, 2, 15),
    ("bfield", "i", 1, 2, 0),
    ("bfield", "j", 16, 3, 31), ("bfield", "k", 1, 3, 15), ("bfield", "l", 2, 3, 14),
    ("bfield", "m", 16, 4, 31),
    ("bfield", "n", None, 5, 31),
    ("bfield", "o", None, 6, 31), ("bfield", "p", 15, 6, 23), ("bfield", "q", 6, 6, 7),
    ("bfield", "r", 1, 6, 1),
]


def check_types(c):
    for name, ptype, size in RECORDS:
        c.equal("ptype " + name, lambda: run("ptype " + name).strip(), text(ptype))
        c.shows("sizeof(%s)" % name, size)
    for alias, meaning, size in ALIASES:
        c.equal("whatis " + alias, lambda: run("whatis " + alias).strip(), "type = " + meaning)
        c.shows("sizeof(%s)" % alias, size)
    c.equal("ptype undefptr", lambda: run("ptype undefptr").strip(), "type = char (*)[]")
    for name, number in ENUMERATORS:
        c.shows("/d " + name, number)
    for record, member, width, word, high in LAYOUT:
        c.equal("%s.%s lies in word %d from bit %d" % (record, member, word, high),
                lambda: placed(record, member), (32 * (word - 1) + 31 - high, width or 0))


def placed(record, member):
    """GDB's bit offset of a member from the start of its record (from the most
    significant bit of the first byte), and its width in bits, 0 for a whole member."""
    field = next(f for f in gdb.lookup_type("struct " + record).fields() if f.name == member)
    return field.bitpos, field.bitsize


# ---------------------------------------------------------------------------
# Names as the unit spells them: it is C, so GDB and the ELF symbol table show them
# plain, with no scope or signature added

# (variable, its ELF symbol): file-local and routine statics, whose symbols any
# tool that reads ELF shows (GDB's info symbol, nm); the compiler may number a
# routine's static (fstatic.7), as statics of several routines may share a name.
SYMBOLS = [("mstatic1", "mstatic1"), ("period", "period"), ("sinewave", "sinewave"),
           ("func2::fstatic", "fstatic"), ("func2::fstatic2", "fstatic2"),
           ("func9::stat1", "stat1"), ("func26::x1", "x1"),
           ("init_linked_list::text", "text"), ("background::bcnt1", "bcnt1")]


def check_names(c):
    c.matches("info source: the language is C", lambda: run("info source"), r"Source language is c\.")
    c.matches("print func3: a routine by its name alone", lambda: shown("func3"),
              r"^\{int \(void\)\} 0x[0-9a-f]+ <func3>$")
    for variable, symbol in SYMBOLS:
        c.matches("info symbol &%s" % variable, lambda: run("info symbol &" + variable),
                  r"^%s(\.\d+)? in section \S+$" % re.escape(symbol))


# ---------------------------------------------------------------------------
# Initial values, at main before anything runs

# (variable, whatis, initial value). No whatis for the routine pointers, whose ptype
# is checked above, and for /x views of a variable.
VARIABLES = [
    ("cstr1", "const char [17]", '"Constant String1"'),
    ("defaultstring", "char [5]", '"test"'),
    ("mstatic1", "int", ZERO), ("mstatic2", "int", ZERO), ("mcount", "int", ZERO),
    ("period", "int", 1000),
    ("plot1", "short", -15000), ("/x plot1", None, "0xc568"),
    ("plot2", "short", ZERO),
    ("vfloat", "float", 1), ("/x vfloat", None, "0x3f800000"),
    ("vdouble", "double", 1), ("/x vdouble", None, "0x3ff0000000000000"),
    ("vtdef1", "tdef1", ZERO), ("vtdef2", "tdef2", ZERO), ("vstruct1", "struct vstruct1_s", ZERO),
    ("vchar", "char", ZERO), ("vshort", "short", ZERO), ("vint", "int", 1),
    ("vlong", "long", ZERO),
    ("vpchar", "char *", ZERO), ("vpshort", "short *", ZERO), ("vpint", "int *", ZERO),
    ("vplong", "long *", ZERO),
    ("vuchar", "unsigned char", ZERO), ("vushort", "unsigned short", ZERO),
    ("vuint", "unsigned int", ZERO), ("vulong", "unsigned long", ZERO),
    ("vpuchar", "unsigned char *", ZERO), ("vpushort", "unsigned short *", ZERO),
    ("vpuint", "unsigned int *", ZERO), ("vpulong", "unsigned long *", ZERO),
    ("vppuchar", "unsigned char **", ZERO), ("vppushort", "unsigned short **", ZERO),
    ("vppuint", "unsigned int **", ZERO), ("vppulong", "unsigned long **", ZERO),
    ("vpppulong", "unsigned long ***", ZERO), ("vppppulong", "unsigned long ****", ZERO),
    ("varray", "int [10]", ZERO), ("vtarray", "tarray", ZERO), ("vdarray", "char [5]", ZERO),
    ("vdiarray", "char [5]", '"abcd"'),
    ("vdblarray", "char [5][6]", ZERO), ("vtriplearray", "char [2][3][4]", ZERO),
    ("ast", "strtype1", ZERO), ("pLinkedListBuf", "strtype1 [5]", ZERO),
    ("stra1", "structarray", ZERO), ("stra2", "struct struct4 [5][5]", ZERO),
    ("aun", "struct union1", ZERO), ("str2", "struct struct2", ZERO),
    ("str6", "struct struct6", ZERO), ("def", "struct abc", ZERO),
    ("vunion", "union tunion", ZERO), ("enumvar", "enum enumtyp", "enum1"),
    ("funcptr", None, ZERO), ("vbfield", "struct bfield", ZERO),
    ("sinewave", "short [630]", ZERO),  # func_sin, main's first call, fills it
    ("vshortrecord", "struct shortrecord", ZERO), ("datas", "union {...}", ZERO),
    ("monHook", None, ZERO), ("watchdogTrigger", None, ZERO),
    ("flags", "char [19]", ZERO),
    # Function-local statics.
    ("func2::fstatic", "int", 44), ("func2::fstatic2", "int", ZERO),
    ("func9::stat1", "int", ZERO),  # stat2, in a nested block, is checked in its scope
    # The second core's, which may be running on another target.
    ("background::bcnt1", "long", None), ("background::bcnt2", "long", None),
    ("func26::x1", "char [11]", '"Babel Fish"'),
    ("init_linked_list::text", "const char *[7]", None),  # the weekday names below
]

WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def nonzero_leaves(expression):
    """The elements and members of a variable that do not read 0."""
    return ["%s%s = %s" % (expression, path, leaf)
            for path, leaf in checks.leaves(value(expression)) if not leaf == 0]


def check_initial_values(c):
    for expression, whatis, initial in VARIABLES:
        if whatis:
            c.equal("whatis " + expression, lambda: run("whatis " + expression).strip(),
                    "type = " + whatis)
        if initial is ZERO:
            c.equal("initial %s all 0" % expression, lambda: nonzero_leaves(expression), [])
        elif initial is not None:
            c.shows(expression, initial, "initial " + expression)
    for index, day in enumerate(WEEKDAYS):
        c.matches("initial init_linked_list::text[%d]" % index,
                  lambda: shown("init_linked_list::text[%d]" % index),
                  r'^0x[0-9a-f]+ "%s"$' % day)


# ---------------------------------------------------------------------------
# The sine table, filled by main's first call

SINEWAVE = [(0, 0), (1, 2339), (8, 16814), (16, 23548), (24, 16814), (32, 0),
            (33, -1169), (40, -8407), (48, -11774), (56, -8407), (63, -1169),
            (64, 0), (80, 7849), (100, -2281), (112, -5887), (600, 884), (608, 0),
            (624, -1177), (627, -1130), (628, 0), (629, 0)]
# The peak of each half-wave of 32 entries, at 32h + 16.
PEAKS = [23548, -11774, 7849, -5887, 4709, -3924, 3364, -2943, 2616, -2354, 2140,
         -1962, 1811, -1682, 1569, -1471, 1385, -1308, 1239, -1177]


def check_sine_table(c):
    for index, sample in SINEWAVE:
        c.shows("sinewave[%d]" % index, sample)
    for half_wave, peak in enumerate(PEAKS):
        index = 32 * half_wave + 16
        c.shows("sinewave[%d]" % index, peak, "peak of half-wave %d: sinewave[%d]" % (half_wave, index))


# ---------------------------------------------------------------------------
# Stepping: `next` runs one statement, and each statement changes what the table says

def step_through(c, title, steps):
    """steps: (statement, [(expression, shown afterwards)]), where an expression may
    also be a function giving the value. Before each `next` the target must stand at
    the statement's line."""
    for number, (statement, results) in enumerate(steps, 1):
        item = "%s step %d (%s)" % (title, number, statement.rstrip(";"))
        c.matches(item + ": at its line", current_line, re.escape(statement))
        run("next")
        for expression, expected in results:
            if callable(expression):
                c.equal("%s: %s" % (item, expression.__name__), expression, expected)
            else:
                c.shows(expression, expected, "%s: %s" % (item, expression))


_stops = {}  # how often each stop was reached, so that each has a name of its own


def stop(c, location, function):
    item = "stops in %s at %s" % (function, location.split("/")[-1])
    _stops[item] = _stops.get(item, 0) + 1
    if _stops[item] > 1:
        item += ", stop %d" % _stops[item]
    c.equal(item, lambda: run_to(location), function)


def check_finish(c, function, result):
    c.equal("finish %s returns %s" % (function, result), checks.returned, result)


# func6 and func7 store 1.0, -1.0, 10.0 and 1.6 in turn. GDB prints the float nearest
# 1.6 (0x3fcccccd) as 1.60000002 and the double (0x3ff999999999999a) with 17 digits.
FLOAT_STORES = [("1.0f", 1, "0x3f800000"), ("-1.0f", -1, "0xbf800000"),
                ("10.0f", 10, "0x41200000"), ("1.6f", "1.60000002", "0x3fcccccd")]
DOUBLE_STORES = [("1.0", 1, "0x3ff0000000000000"), ("-1.0", -1, "0xbff0000000000000"),
                 ("10.0", 10, "0x4024000000000000"),
                 ("1.6", "1.6000000000000001", "0x3ff999999999999a")]

# The state func2 ... func2d leave on pass 1 (mstatic1 = 12, mcount = 1): what func6
# finds on entry, with main's locals after the call through funcptr and func5.
BEFORE_FUNC6 = [
    ("func2::fstatic", 517), ("func2::fstatic2", 1034), ("vchar", "122 'z'"),
    ("vlong", 9460), ("vdouble", 4731), ("a", 2), ("b", 3),
]
MAIN_LOCALS_PASS1 = [("j", 11), ("inc", 60), ("sign", 1)]


def check_stores(c, function, variable, stores):
    """Steps through the four stores of function, then returns 2.0 * 3.0."""
    step_through(c, function, [("%s = %s;" % (variable, literal),
                                [(variable, shows), ("/x " + variable, bits)])
                               for literal, shows, bits in stores])
    check_finish(c, function, 6)


def check_float_stores(c):
    stop(c, "func6", "func6")
    for expression, expected in BEFORE_FUNC6:
        c.shows(expression, expected, "pass 1 at func6: " + expression)
    run("up")
    for expression, expected in MAIN_LOCALS_PASS1:
        c.shows(expression, expected, "pass 1 main at func6: " + expression)
    run("down")
    check_stores(c, "func6", "vfloat", FLOAT_STORES)
    stop(c, "func7", "func7")
    check_stores(c, "func7", "vdouble", DOUBLE_STORES)


# func8 from all-zero storage: (member, value assigned, member reads afterwards,
# the word it changes with its content afterwards).
FUNC8 = [
    ("a", 1, -1, 0x80000000), ("b", 1, 1, 0xa0000000), ("c", 1, 1, 0xa4000000),
    ("d", 1, 1, 0xa4080000), ("e", 1, 1, 0xa4080800), ("f", 1, 1, 0x00020000),
    ("g", 1, -1, 0x00030000), ("h", 1, 1, 0x00030002), ("i", 1, -1, 0x00030003),
    ("j", 1, 1, 0x00010000), ("k", 1, 1, 0x00018000), ("l", 1, 1, 0x0001a000),
    ("m", 1, 1, 0x00010000), ("n", 1, 1, 0x00000001), ("o", 1, 1, 0x01000000),
    ("p", 1, 1, 0x01000200), ("q", 1, 1, 0x01000204), ("r", 1, 1, 0x01000206),
    ("a", -1, -1, 0xa4080800), ("b", -1, -1, 0xe4080800), ("c", -1, -1, 0xfc080800),
    ("d", -1, -1, 0xfff80800), ("e", -1, -1, 0xfffff800), ("f", -1, -1, 0xffff0003),
    ("g", -1, -1, 0xffff0003), ("h", -1, -1, 0xffffffff), ("i", -1, -1, 0xffffffff),
    ("j", -1, -1, 0xffffa000), ("k", -1, 1, 0xffffa000), ("l", -1, 3, 0xffffe000),
    ("m", -1, 65535, 0xffff0000), ("n", -1, -1, 0xffffffff), ("o", -1, 255, 0xff000206),
    ("p", -1, -1, 0xfffffe06), ("q", -1, 63, 0xfffffefe), ("r", -1, 1, 0xfffffefe),
]
BFIELD_WORD = {member: word for record, member, _, word, _ in LAYOUT if record == "bfield"}
BFIELD_MEMBERS = [member for record, member, _, _, _ in LAYOUT if record == "bfield"]
# The words after the first and after the second sequence of assignments, when every
# byte was 0xff before the call: bits of no member keep their ones.
FUNC8_FROM_ONES = [0xa4080fff, 0x00030003, 0x0001bfff, 0x0001ffff, 0x00000001, 0x01000307]
ALL_ONES = [0xffffffff] * 6


def word(number):
    return "/x ((unsigned int *)&vbfield)[%d]" % (number - 1)


def members():
    """Every member of vbfield as a number, by name."""
    bfield = value("vbfield")
    return {member: int(bfield[member]) for member in BFIELD_MEMBERS}


def check_bitfield_writer(c):
    """func8 from all-zero storage: each statement changes one member and its word."""
    stop(c, "func8", "func8")
    expected, steps = {member: 0 for member in BFIELD_MEMBERS}, []
    for member, assigned, reads, contents in FUNC8:
        expected = dict(expected, **{member: reads})
        steps.append(("vbfield.%s = %d;" % (member, assigned),
                      [(members, expected), (word(BFIELD_WORD[member]), "0x%x" % contents)]))
    step_through(c, "func8", steps)


def check_bitfield_writer_on_ones(c):
    """Pass 2: func8 on storage of all ones."""
    stop(c, "func8", "func8")
    address = int(value("&vbfield"))
    gdb.selected_inferior().write_memory(address, b"\xff" * 24)
    for words, title in [(FUNC8_FROM_ONES, "after the ones"), (ALL_ONES, "after the -1s")]:
        for _ in range(18):
            run("next")
        for number, contents in enumerate(words, 1):
            c.shows(word(number), "0x%x" % contents,
                    "func8 on all-ones storage, word %d %s" % (number, title))


# ---------------------------------------------------------------------------
# Locals in registers and in the frame

# How info address places a local: in the frame, in a register, in static storage.
FRAME = r"DW_OP_fbreg|at frame base"
REGISTER = r"is a variable in \$\w+\."
STATIC = r"is static storage at address 0x"

# Locals of every storage class on pass 1, stopped at a line of their routine: func2
# after its loop, func9 in its nested block: {routine: (line, [(local, where, shows)])}.
STORAGE = {
    "func2": ("fstatic = fstatic + mstatic1;",
              [("autovar", FRAME, 46), ("regvar", REGISTER, 5), ("fstatic", STATIC, 45),
               ("fstatic2", STATIC, 0), ("mstatic1", STATIC, 472)]),
    "func9": ("func1(&stat1);",
              [("stat1", STATIC, 0), ("reg1", REGISTER, 1), ("auto1", FRAME, 0),
               ("stat2", STATIC, 0), ("reg2", REGISTER, 0), ("auto2", FRAME, 0)]),
}


def check_storage(c, routine):
    line, locals_ = STORAGE[routine]
    stop(c, line_of(routine, line), routine)
    for name, where, shows in locals_:
        c.matches("%s %s: info address" % (routine, name), lambda: run("info address " + name), where)
        c.shows(name, shows, "%s %s" % (routine, name))


COUNTERS = ["i"] + ["v%d" % n for n in range(1, 17)]


def register_of(variable):
    found = re.search(r"is a variable in \$(\w+)\.", run("info address " + variable))
    return found.group(1) if found else None


def check_counters(c, title, common, total):
    for variable in COUNTERS:
        c.shows(variable, common, "func10 %s: %s" % (title, variable))
    c.shows("v17", total, "func10 %s: v17" % title)


def check_register_sharing(c):
    """func10: i and v1 ... v16 in one register, so all show one value; v17 apart."""
    stop(c, line_of("func10", " = v17;"), "func10")
    shared = register_of("i")
    c.equal("func10 i is a register local", lambda: shared is not None, True)
    for counter in COUNTERS[1:]:
        c.equal("func10 %s is in i's register" % counter, lambda: register_of(counter), shared)
    c.equal("func10 v17 is in a register of its own",
            lambda: register_of("v17") not in (None, shared), True)
    check_counters(c, "after 17 loops", 3, 51)
    run("next")
    check_counters(c, "after a counter = v17", 51, 51)
    stop(c, line_of("func10", "return v17;"), "func10")
    check_counters(c, "at return", 3, 99)
    check_finish(c, "func10", 99)


# func13(1, 2, 3): (a, c, e on entry, b, d, f, c after the inner call, result), from
# the outermost activation to the innermost.
FUNC13 = [
    (1, 2, 3, 6, 7, 42, 13538, 13583),
    (6, 7, 2, 15, 21, 315, 13219, 13536),
    (15, 21, 1, 37, 52, 1924, 11287, 13212),
    (37, 52, 0, 89, 126, 11214, 52, 11266),
]


def check_recursion_frames(c):
    """Stopped at the innermost return, each frame shows its own arguments and locals;
    then each activation returns its result."""
    returns = line_of("func13", "return c + e + f;")
    stop(c, returns, "func13")
    backtrace = run("backtrace").splitlines()
    depth = len(FUNC13)
    for level, (a, c_in, e, b, d, f, _, _) in enumerate(reversed(FUNC13)):
        c.matches("func13 backtrace #%d" % level, lambda: backtrace[level],
                  r"^#%d .*func13 \(a=%d, c=%d, e=%d\)" % (level, a, c_in, e))
        run("frame %d" % level)
        for name, expected in [("b", b), ("d", d), ("f", f)]:
            c.shows(name, expected, "func13 frame %d (e = %d): %s" % (level, e, name))
    c.matches("func13 backtrace #%d" % depth, lambda: backtrace[depth], r"^#%d .* main \(\)" % depth)
    run("frame 0")
    for activation, (_, _, e, _, _, _, c_after, result) in reversed(list(enumerate(FUNC13))):
        if activation != depth - 1:
            stop(c, returns, "func13")
        c.shows("e", e, "func13 (e = %d) at return: e" % e)
        c.shows("c", c_after, "func13 (e = %d) at return: c" % e)
        check_finish(c, "func13 (e = %d)" % e, result)


# sieve's strike-outs, each a stop at `flags[k] = FALSE`: (i, prime, k, count).
STRIKES = [(0, 3, k, 0) for k in (3, 6, 9, 12, 15, 18)] + \
          [(1, 5, k, 1) for k in (6, 11, 16)] + [(2, 7, k, 2) for k in (9, 16)] + \
          [(4, 11, 15, 3), (5, 13, 18, 4)]
FLAGS_AFTER_SIEVE = "{1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}"


def check_sieve_locals(c):
    strike = line_of("sieve", "flags[k] = FALSE;")
    stop(c, strike, "sieve")
    registers = [register_of(name) for name in ("i", "prime", "k")]
    c.equal("sieve i, prime, k in three registers",
            lambda: None not in registers and len(set(registers)) == 3, True)
    c.matches("sieve count is in the frame", lambda: run("info address count"), FRAME)
    c.shows("/d flags", "{1 <repeats 19 times>}", "sieve raised all flags")
    for number, (i, prime, k, count) in enumerate(STRIKES):
        if number:
            stop(c, strike, "sieve")
        for name, expected in [("i", i), ("prime", prime), ("k", k), ("count", count)]:
            c.shows(name, expected, "sieve strike %d (i = %d): %s" % (number + 1, i, name))
    c.shows("/d flags[18]", 0, "sieve index 18 struck")
    check_finish(c, "sieve", 11)
    c.shows("/d flags", FLAGS_AFTER_SIEVE, "flags after sieve")


def datas(*bytes_):
    """/x datas as GDB shows it for four bytes, big-endian."""
    b0, b1, b2, b3 = bytes_
    return "{b = {%s}, w = {0x%x, 0x%x}, l = {0x%x}}" % (
        ", ".join("0x%x" % b for b in bytes_), b0 << 8 | b1, b2 << 8 | b3,
        b0 << 24 | b1 << 16 | b2 << 8 | b3)


# main's stores into datas on pass 1; bytes not yet written still read 0. p[0] is
# the first letter of x1, "B", which the encoder never changes.
DATAS_STORES = [
    ("b[0] = 0x12", (0x12, 0, 0, 0)), ("b[1] = 0x12", (0x12, 0x12, 0, 0)),
    ("b[2] = 0x12", (0x12, 0x12, 0x12, 0)), ("b[3] = p[0]", (0x12, 0x12, 0x12, 0x42)),
    ("w[0] = 0x1234", (0x12, 0x34, 0x12, 0x42)), ("w[1] = 0x1234", (0x12, 0x34, 0x12, 0x34)),
    ("l[0] = 0x12345678", (0x12, 0x34, 0x56, 0x78)),
    ("b[0] = 0x11", (0x11, 0x34, 0x56, 0x78)), ("b[1] = 0x11", (0x11, 0x11, 0x56, 0x78)),
    ("b[2] = 0x11", (0x11, 0x11, 0x11, 0x78)), ("b[3] = 0x11", (0x11, 0x11, 0x11, 0x11)),
    ("w[0] = 0x1122", (0x11, 0x22, 0x11, 0x11)), ("w[1] = 0x1122", (0x11, 0x22, 0x11, 0x22)),
    ("l[0] = 0x11223344", (0x11, 0x22, 0x33, 0x44)),
]
# main before its stores into datas on pass 1.
BEFORE_DATAS = [("j", 55), ("*p", "66 'B'"), ("vlong", 12345678),
                ("vshortrecord", "{x = 1, y = 2}"), ("mstatic1", 0), ("mstatic2", 918)]


def check_union_stores(c):
    stop(c, line_of("main", "datas.b[0] = 0x12;"), "main")
    for expression, expected in BEFORE_DATAS:
        c.shows(expression, expected, "pass 1 before the datas stores: " + expression)
    step_through(c, "datas", [("datas.%s;" % store, [("/x datas", datas(*bytes_))])
                              for store, bytes_ in DATAS_STORES])


# ---------------------------------------------------------------------------
# After whole passes, stopped at the loop head

LOOP_HEAD = "if (monHook != 0)"

AFTER_PASS_1 = [  # beside per_pass(1)
    ("plot2", 25000), ("inc", 60), ("sign", 1),
    ("/d vtriplearray", "{{{1, 4, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 0}},"
                        " {{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}"),
    ("funcptr == func3", 1),
    ("ast.word", "0x0"), ("ast.count", 12346), ("ast.right", "0x0"),
    ("ast.field1", -1), ("ast.field2", 2),
    ("enumvar", "enumx"), ("/d enumvar", -1), ("/x *(unsigned char *)&enumvar", "0xff"),
    ("vfloat", "1.60000002"), ("/x vfloat", "0x3fcccccd"),
    ("vdouble", "1.6000000000000001"), ("/x vdouble", "0x3ff999999999999a"),
    ("vfloat == 1.6f", 1), ("vdouble == 1.6", 1),
    ("vbfield", "{a = -1, b = -1, c = -1, d = -1, e = -1, f = -1, g = -1, h = -1,"
                " i = -1, j = -1, k = 1, l = 3, m = 65535, n = -1, o = 255 '\\377', p = -1,"
                " q = 63 '?', r = 1 '\\001'}"),
    ("/x *(unsigned int (*)[6])&vbfield",
     "{0xfffff800, 0xffffffff, 0xffffe000, 0xffff0000, 0xffffffff, 0xfffffefe}"),
    ("/x datas", datas(0x11, 0x22, 0x33, 0x44)),
    ("/d flags", FLAGS_AFTER_SIEVE),
    ("vlong", 12345678), ("mstatic1", 0), ("mstatic2", 918), ("j", 55),
    ("func2::fstatic", 517), ("func2::fstatic2", 1034),
]


def per_pass(n):
    """What every pass leaves that depends on the number of passes n."""
    return [("mcount", n), ("plot1", -15000 + 60 * n), ("vshortrecord", "{x = %d, y = %d}" % (n, n + 1)),
            ("func9::stat1", n), ("p == func26::x1", 1)]


def check_list(c):
    """The list from ast forwards through left and back through right, by name."""
    node, link = "ast", ".left"
    for index, day in enumerate(WEEKDAYS[:5]):
        node, link = node + link, "->left"
        for expression, expected in [("%s == &pLinkedListBuf[%d]" % (node, index), 1),
                                     ("%s->count" % node, index),
                                     ("%s->word == init_linked_list::text[%d]" % (node, index), 1)]:
            c.shows(expression, expected, "list forwards: " + expression)
        c.matches("list forwards: %s->word" % node, lambda: shown(node + "->word"),
                  r'^0x[0-9a-f]+ "%s"$' % day)
    c.shows(node + "->left", "0x0", "list forwards ends")
    node, link = "pLinkedListBuf[4]", ".right"
    for index in [3, 2, 1, 0]:
        node, link = node + link, "->right"
        c.shows("%s == &pLinkedListBuf[%d]" % (node, index), 1, "list backwards: node %d" % index)
    c.shows(node + "->right == &ast", 1, "list backwards: head")
    c.shows(node + "->right->right", "0x0", "list backwards ends")


# Written through one member, read through others: (assignment, [(expression, shown)]).
OVERLAYS = [
    ("vunion", "vunion.z1 = 0x01020304",
     [("/x vunion.z2", "0x102"), ("/x vunion.z3", "0x1"), ("/x vunion.z4.x", "0x1020304")]),
    ("aun", "aun.uval.ival = 0x3f800000",
     [("aun.uval.fval", 1), ("/x aun.uval.pval", "0x3f800000")]),
    # The byte of stra1[0]'s bit-field word: field1 in bits 7-6, field2 in 5-3.
    ("stra1[0]", "*((unsigned char *)&stra1[0] + 16) = 0xf8",
     [("stra1[0].field1", -1), ("stra1[0].field2", 7)]),
    ("stra1[0]", "*((unsigned char *)&stra1[0] + 16) = 0xb8",
     [("stra1[0].field1", -2), ("stra1[0].field2", 7)]),
    ("stra1[0]", "*((unsigned char *)&stra1[0] + 16) = 0x50",
     [("stra1[0].field1", 1), ("stra1[0].field2", 2)]),
    # Each pass stores enumx again, which these leave in place.
    ("enumvar", "*(unsigned char *)&enumvar = 2", [("enumvar", 2)]),
    ("enumvar", "*(unsigned char *)&enumvar = 8", [("enumvar", "enum8")]),
    ("enumvar", "*(unsigned char *)&enumvar = 7", [("enumvar", "enum7")]),
]


def check_overlays(c):
    for variable, assignment, reads in OVERLAYS:
        with checks.restored(variable):
            run("set var " + assignment)
            for expression, expected in reads:
                c.shows(expression, expected, "%s: %s" % (assignment, expression))


def check_text(c, texts):
    """x1 after passes 0 to 5: consonants, case and length stay, each vowel runs
    through all five vowels, and pass 5 gives the text back."""
    for n, shown_text in enumerate(texts):
        c.matches("x1 after pass %d" % n, shown_text, r'^"B[aeiou]b[aeiou]l F[aeiou]sh"$')
    for position in (2, 4, 8):  # the vowels of "Babel Fish", within the quotes
        c.equal("x1 vowel %d in passes 0-4" % position,
                lambda: sorted(t[position] for t in texts[:5]), list("aeiou"))
    c.equal("x1 after pass 5 as it began", texts[5], '"Babel Fish"')


def main():
    checks.connect(at_entry=True)
    c = checks.Checks("debugger check")
    # At main GDB speaks the unit's language, C, whatever frame it stood in before.
    stop(c, "main", "main")
    check_types(c)
    check_names(c)
    check_initial_values(c)
    loop_head = line_of("main", LOOP_HEAD)
    stop(c, loop_head, "main")
    check_sine_table(c)
    texts = [shown("func26::x1")]
    check_storage(c, "func2")
    check_float_stores(c)
    check_bitfield_writer(c)
    check_storage(c, "func9")
    check_finish(c, "func9", shown("&func9::stat1"))
    check_register_sharing(c)
    check_recursion_frames(c)
    check_sieve_locals(c)
    check_union_stores(c)
    for n in range(1, 6):
        if n == 2:
            check_bitfield_writer_on_ones(c)
        stop(c, loop_head, "main")
        texts.append(shown("func26::x1"))
        c.matches("after pass %d: p" % n, lambda: shown("p"),
                  r'^0x[0-9a-f]+ <x1> %s$' % re.escape(texts[-1]))
        for expression, expected in per_pass(n) + (AFTER_PASS_1 if n == 1 else []):
            c.shows(expression, expected, "after pass %d: %s" % (n, expression))
        if n == 1:
            check_list(c)
            check_overlays(c)
    check_text(c, texts)
    c.finish()


main()
