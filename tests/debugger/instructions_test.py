"""The core is an ARMv4T: each instruction of a later architecture, placed in free
RAM and stepped into from GDB, stops with SIGILL at that instruction, nothing of
it done; an ARMv4T instruction placed there runs."""
import gdb

import checks
from checks import resume, run, value

SCRATCH = 0xff0000  # free RAM near the top, above the image and its stacks

# (what, the instruction word, the architecture that brought it)
LATER = [
    ("clz r4, r1", 0xe16f4f11, "ARMv5"),
    ("blx r3", 0xe12fff33, "ARMv5"),
    ("ldrd r4, [r0]", 0xe1c040d0, "ARMv5TE"),
    ("smulbb r4, r0, r1", 0xe1640180, "ARMv5TE"),
    ("qadd r4, r0, r1", 0xe1014050, "ARMv5TE"),
]
ARMV4T = ("mul r4, r0, r1", 0xe0040190)


def place(word):
    run("set {unsigned int} 0x%x = 0x%08x" % (SCRATCH, word))
    run("set $pc = 0x%x" % SCRATCH)
    run("set $r0 = 6")
    run("set $r1 = 7")
    run("set $r3 = 0x%x" % (SCRATCH + 8))
    run("set $r4 = 0x1234")


def main():
    checks.connect()
    c = checks.Checks("instructions")
    for what, word, since in LATER:
        item = "%s (%s): " % (what, since)
        place(word)
        _, stop = resume("stepi")
        c.equal(item + "SIGILL", lambda: getattr(stop, "stop_signal", None), "SIGILL")
        c.equal(item + "at that instruction", lambda: hex(int(value("$pc"))), hex(SCRATCH))
        c.equal(item + "nothing done", lambda: hex(int(value("$r4"))), "0x1234")
    what, word = ARMV4T
    place(word)
    run("stepi")
    c.equal(what + ": runs", lambda: (hex(int(value("$pc"))), int(value("$r4"))), (hex(SCRATCH + 4), 42))
    c.finish()


main()
