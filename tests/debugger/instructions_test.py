"""The core is an ARMv4T: each instruction of a later architecture, placed in free
RAM and stepped into from GDB, stops with SIGILL at that instruction, nothing of
it done; an ARMv4T instruction placed there runs. A misaligned word or halfword
access, single or multiple, is an alignment fault: SIGBUS at that instruction,
nothing of it done, the board naming the address; stepped onto or continued from,
and for a store also when a run comes to it in the data; with the register
repaired, the program goes on."""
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

# (what, the instruction word, r1's offset from a word of the data, the fault's
# offset from it); r0 is the value a store stores
MISALIGNED = [
    ("ldr r2, [r1] at +1", 0xe5912000, 1, 1),
    ("ldr r2, [r1] at +2", 0xe5912000, 2, 2),
    ("ldr r2, [r1] at +3", 0xe5912000, 3, 3),
    ("ldr r2, [r1, #6]", 0xe5912006, 0, 6),
    ("str r0, [r1] at +1", 0xe5810000, 1, 1),
    ("str r0, [r1] at +2", 0xe5810000, 2, 2),
    ("str r0, [r1] at +3", 0xe5810000, 3, 3),
    ("ldrh r2, [r1] at +1", 0xe1d120b0, 1, 1),
    ("strh r0, [r1] at +3", 0xe1c100b0, 3, 3),
    ("ldm r1, {r2, r3} at +2", 0xe891000c, 2, 2),
    ("stm r1, {r2, r3} at +1", 0xe881000c, 1, 1),
    ("swp r2, r0, [r1] at +1", 0xe1012090, 1, 1),
]
MOV_R5_ONE = 0xe3a05001  # mov r5, #1
BRANCH_TO_SELF = 0xeafffffe  # b .


def place(word):
    run("set {unsigned int} 0x%x = 0x%08x" % (SCRATCH, word))
    run("set $pc = 0x%x" % SCRATCH)
    run("set $r0 = 6")
    run("set $r1 = 7")
    run("set $r3 = 0x%x" % (SCRATCH + 8))
    run("set $r4 = 0x1234")


def data_word():
    """A word of the image's zero-initialised data, in the pages the board maps as data."""
    return int(value("(int) &datas"))


def place_misaligned(word, offset, before=None):
    """The access at SCRATCH (after `before` when given), r1 = a word of the data + offset."""
    program = ([before] if before is not None else []) + [word, BRANCH_TO_SELF]
    for i, w in enumerate(program):
        run("set {unsigned int} 0x%x = 0x%08x" % (SCRATCH + 4 * i, w))
    run("set $pc = 0x%x" % SCRATCH)
    run("set $r0 = 0xa1b2c3d4")
    run("set $r1 = 0x%x" % (data_word() + offset))
    for r in ("r2", "r3", "r5"):
        run("set $%s = 0x1234" % r)


def state():
    """What the access could change: the registers it reads or writes, the data words."""
    words = gdb.selected_inferior().read_memory(data_word(), 16).tobytes()
    return [hex(int(value("$" + r))) for r in ("r1", "r2", "r3")], words


def check_alignment_fault(c, item, at, address, before, resume_with):
    text, stop = resume(resume_with)
    c.equal(item + "SIGBUS", lambda: getattr(stop, "stop_signal", None), "SIGBUS")
    c.equal(item + "at that instruction", lambda: hex(int(value("$pc"))), hex(at))
    c.matches(item + "the board's words", text, r"core 0: alignment fault: .* at 0x%08x at pc 0x%08x" % (address, at))
    c.equal(item + "nothing done", lambda: state(), before)


def check_misaligned(c):
    for what, word, offset, fault in MISALIGNED:
        for how in ("stepi", "continue"):
            item = "%s, %s: " % (what, "stepped onto" if how == "stepi" else "continued from")
            place_misaligned(word, offset)
            check_alignment_fault(c, item, SCRATCH, data_word() + fault, state(), how)
    # A store that a run comes to in the data pages, after another instruction.
    item = "str r0, [r1] at +1, run into: "
    place_misaligned(0xe5810000, 1, before=MOV_R5_ONE)
    check_alignment_fault(c, item, SCRATCH + 4, data_word() + 1, state(), "continue")
    c.equal(item + "the instruction before ran", lambda: int(value("$r5")), 1)
    # Repaired, the program goes on: the store made where r1 now points.
    check_alignment_fault(c, "continued again: ", SCRATCH + 4, data_word() + 1, state(), "continue")
    run("set $r1 = 0x%x" % (data_word() + 4))
    run("tbreak *0x%x" % (SCRATCH + 8))
    _, stop = resume()
    c.equal("repaired: goes on to the next instruction", lambda: hex(int(value("$pc"))), hex(SCRATCH + 8))
    c.equal("repaired: the word stored", lambda: hex(int(value("*(unsigned int *) 0x%x" % (data_word() + 4)))),
            "0xa1b2c3d4")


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
    check_misaligned(c)
    c.finish()


main()
