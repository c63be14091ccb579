"""Faults provoked from GDB: a routine pointer, a data pointer and the stack pointer set
to unmapped memory, and a recursion made too deep. The core stops with SIGSEGV, the
board names core, pc and address on GDB's console, and the server goes on serving:
`monitor reset` brings the board back, and a new session can attach. A cpsr the core
cannot take is refused with the reason; User mode, which it can, survives a reset."""
import gdb

import checks
from checks import line_of, resume, run, run_to

UNMAPPED = 0x08000000  # above the 16 MiB of RAM

# (what, where to stop: a location or (routine, text of its line), the write, the
# board's words, the routine the core stops in)
FAULTS = [
    ("call through funcptr", ("main", "j = funcptr();"),
     "funcptr = (int (*)(void)) 0x%x" % UNMAPPED, "fetch from unmapped address 0x%08x" % UNMAPPED, None),
    ("read through p", ("main", "datas.b[3] = p[0];"),
     "p = (char *) 0x%x" % UNMAPPED, "read from unmapped address 0x%08x" % UNMAPPED, "main"),
    ("push with sp unmapped", "*func1",
     "$sp = 0x%x" % UNMAPPED, "write to unmapped address 0x%04x[0-9a-f]{4}" % ((UNMAPPED - 1) >> 16), "func1"),
    ("func13 recursing 100 deep", ("func13", "b = a + c + e;"),
     "e = 100", "stack overflow: sp 0x[0-9a-f]{8} below the stack region", "func13"),
]


def reset_board():
    run("monitor reset")
    run("maintenance flush register-cache")


def check_fault(c, what, where, write, words, routine):
    run_to(where if isinstance(where, str) else line_of(*where))
    run("set var " + write)
    text, stop = resume()
    c.equal(what + ": SIGSEGV", lambda: stop.stop_signal, "SIGSEGV")
    pc = int(gdb.parse_and_eval("$pc"))
    c.matches(what + ": the board's message", text, r"^core 0: %s.* at pc 0x%08x\n$" % (words, pc))
    c.equal(what + ": stopped in", lambda: gdb.selected_frame().name(), routine)
    c.matches(what + ": memory still reads", lambda: run("print vint"), r"= 1$")
    reset_board()


# (cpsr written, what GDB is told: None when the write is taken)
CPSR_WRITES = [
    (0x210, None),                                      # User mode
    (0x2f3, None),                                      # Thumb bit
    (0x0, "mode 0x00 is none of ARMv4T's"),
    (0x216, "mode 0x16 is none of ARMv4T's"),           # Monitor: a later architecture's
    (0x2d3 & ~0x200, "the E bit \\(bit 9\\) must stay set"),
]


def check_cpsr_writes(c):
    """Each write from the reset state, then a reset; the board answers all along
    (a User-mode cpsr followed by a reset once aborted the whole server)."""
    for cpsr, refusal in CPSR_WRITES:
        item = "cpsr = 0x%x" % cpsr
        text = checks.printed("set $cpsr = 0x%x" % cpsr)
        run("maintenance flush register-cache")
        if refusal is None:
            c.equal(item + ": taken", lambda: hex(int(gdb.parse_and_eval("$cpsr"))), hex(cpsr))
        else:
            c.matches(item + ": refused with the reason", text,
                      r"remote failure reply 'E\.cpsr 0x%08x refused: %s" % (cpsr, refusal))
            c.equal(item + ": cpsr unchanged", lambda: hex(int(gdb.parse_and_eval("$cpsr"))), "0x2d3")
        reset_board()
        c.equal(item + ": after a reset, SVC mode", lambda: hex(int(gdb.parse_and_eval("$cpsr"))), "0x2d3")
    c.matches("monitor reg cpsr 0: refused with the reason", lambda: checks.printed("monitor reg cpsr 0"),
              r"cpsr 0x00000000 refused: mode 0x00 is none of ARMv4T's")
    run("maintenance flush register-cache")
    c.equal("monitor reg cpsr 0: cpsr unchanged", lambda: hex(int(gdb.parse_and_eval("$cpsr"))), "0x2d3")


def check_new_session(c):
    """The board as the last session left it (stopped at main), to a new client."""
    run_to("main")
    run("disconnect")
    checks.connect()
    c.equal("a new session: stopped in", lambda: gdb.selected_frame().name(), "main")
    c.equal("a new session: the loop runs to its head",
            lambda: run_to(line_of("main", "if (monHook != 0)")), "main")


def main():
    checks.connect()
    c = checks.Checks("faults")
    for fault in FAULTS:
        check_fault(c, *fault)
    check_cpsr_writes(c)
    check_new_session(c)
    c.finish()


main()
