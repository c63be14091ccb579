"""Faults provoked from GDB: a routine pointer, a data pointer and the stack pointer set
to unmapped memory, and a recursion made too deep. The core stops with SIGSEGV at the
instruction that made the access, before it ran (continuing without a repair stops
there again; after a repair the program goes on as if nothing had happened), the
board names core, pc and address on GDB's console, and the server goes on serving:
`monitor reset` brings the board back, and a new session can attach. A cpsr the core
cannot take is refused with the reason; User mode, which it can, survives a reset."""
import gdb

import checks
from checks import line_of, resume, run, run_to, value

UNMAPPED = 0x08000000  # above the 16 MiB of RAM

# (what, where to stop: a location or (routine, text of its line), the write, the
# board's words, the routine the core stops in, the instruction it stops at)
FAULTS = [
    ("call through funcptr", ("main", "j = funcptr();"),
     "funcptr = (int (*)(void)) 0x%x" % UNMAPPED, "fetch from unmapped address 0x%08x" % UNMAPPED, None, None),
    ("read through p", ("main", "datas.b[3] = p[0];"),
     "p = (char *) 0x%x" % UNMAPPED, "read from unmapped address 0x%08x" % UNMAPPED, "main", "ldr"),
    ("push with sp unmapped", "*func1",
     "$sp = 0x%x" % UNMAPPED, "write to unmapped address 0x%04x[0-9a-f]{4}" % ((UNMAPPED - 1) >> 16), "func1",
     "push|str|stm"),
    ("func13 recursing 100 deep", ("func13", "b = a + c + e;"),
     "e = 100", "stack overflow: sp 0x[0-9a-f]{8} below the stack region", "func13", "push|str|stm"),
]


def reset_board():
    run("monitor reset")
    run("maintenance flush register-cache")


def check_fault(c, what, where, write, words, routine, instruction):
    run_to(where if isinstance(where, str) else line_of(*where))
    run("set var " + write)
    text, stop = resume()
    c.equal(what + ": SIGSEGV", lambda: stop.stop_signal, "SIGSEGV")
    pc = int(gdb.parse_and_eval("$pc"))
    c.matches(what + ": the board's message", text, r"^core 0: %s.* at pc 0x%08x\n$" % (words, pc))
    c.equal(what + ": stopped in", lambda: gdb.selected_frame().name(), routine)
    if instruction is not None:
        c.matches(what + ": at the accessing instruction", lambda: run("x/i $pc"),
                  r"=> 0x[0-9a-f]+ <[^>]+>:\s+(%s)" % instruction)
    sp = int(value("$sp"))
    again, _ = resume()
    c.equal(what + ": continued, the same fault", lambda: again, text)
    c.equal(what + ": at the same pc", lambda: int(value("$pc")), pc)
    c.equal(what + ": with sp as before", lambda: int(value("$sp")), sp)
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


def image_state():
    """The image's memory from its start to `end`, and the registers of the primary."""
    start, end = int(value("(int) &_start")), int(value("(int) &end"))
    memory = gdb.selected_inferior().read_memory(start, end - start).tobytes()
    return memory, [int(value("$" + r)) for r in ("sp", "fp", "lr", "pc", "cpsr")]


def check_repair_and_continue(c):
    """func1 called with an unmapped pointer faults at its load (`ldr r3, [r3]`), after
    its prologue; with the pointer put back in its variable and in the register the
    load uses, the program goes on: some passes on, its memory and registers are
    those of a run that was never disturbed."""
    head = line_of("main", "if (monHook != 0)")
    passes = 3
    run("break %s if mcount == %d" % (head, passes))
    resume()
    undisturbed = image_state()
    run("delete")
    reset_board()

    run_to("*func1")
    pointer = int(value("$r0"))
    run("set var $r0 = 0x%x" % UNMAPPED)
    _, stop = resume()
    c.equal("repair: the fault", lambda: stop.stop_signal, "SIGSEGV")
    c.equal("repair: stopped in", lambda: gdb.selected_frame().name(), "func1")
    resume()  # faults again: nothing before the load runs a second time
    run("set var intptr = (int *) 0x%x" % pointer)
    run("set var $r3 = 0x%x" % pointer)
    run("break %s if mcount == %d" % (head, passes))
    resume()
    run("delete")
    repaired = image_state()
    c.equal("repair: registers as undisturbed", lambda: repaired[1], undisturbed[1])
    c.equal("repair: memory as undisturbed", lambda: repaired[0] == undisturbed[0], True)
    reset_board()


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
    check_repair_and_continue(c)
    check_new_session(c)
    c.finish()


main()
