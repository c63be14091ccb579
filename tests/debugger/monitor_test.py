"""The board's monitor commands through GDB, on a board loaded at 0x40000: what each
says, and that the board then is as it says (memory, registers, halt and resume,
reset, offset, passes, second core)."""
import time

import gdb

import checks
from checks import line_of, printed, run, run_to, value

LOAD = 0x40000
LOOP_HEAD = "if (monHook != 0)"
PASSES = 3


def thread_ids():
    run("info threads")  # asks the server for its threads
    return sorted(thread.num for thread in gdb.selected_inferior().threads())


def check_texts(c):
    c.matches("monitor help", lambda: printed("monitor help"),
              r"(?s)monitor commands:\n  reset \[halt\|run\] .*\n  halt .*\n  resume .*\n  mdw\|mdh\|mdb .*\n"
              r"  mww\|mwh\|mwb .*\n  reg .*\n  help .*\n  secondary .*\n  offset .*\n  passes .*\n  history .*\n$")
    c.equal("monitor offset", lambda: printed("monitor offset"), "load offset 0x%08x\n" % LOAD)
    c.matches("monitor bogus: the list, not an error", lambda: printed("monitor bogus"),
              r"(?s)^unknown monitor command 'bogus'.*monitor commands:\n  reset \[halt\|run\].*  history [^\n]*\n$")
    c.matches("the symbols follow the offset", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))


def check_memory_map(c):
    """GDB reads the board's memory map: the RAM and the board ROM, nothing else; it
    refuses writes into the ROM itself, and the monitor's writes say why."""
    c.equal("info mem", lambda: run("info mem"),
            "Using memory regions provided by the target.\n"
            "Num Enb Low Addr   High Addr  Attrs \n"
            "0   y  \t0x00000000 0x01000000 rw nocache \n"
            "1   y  \t0xf0000000 0xf0001000 ro nocache \n")
    rom = int(value("*(unsigned int *) 0xf0000000"))
    c.matches("print into the ROM: GDB refuses", lambda: printed("set var *(unsigned int *) 0xf0000000 = 0"),
              r"Cannot access memory at address 0xf0000000\n$")
    c.equal("monitor mww into the ROM: refused, with the reason", lambda: printed("monitor mww 0xf0000004 0"),
            "0xf0000004 is in the board ROM (0xf0000000 to 0xf0000fff), which is read-only\n")
    c.equal("the ROM as it was", lambda: int(value("*(unsigned int *) 0xf0000000")), rom)
    c.matches("memory outside the map: GDB refuses to read", lambda: printed("x/x 0x08000000"),
              r"Cannot access memory at address 0x8000000\n$")


def check_passes(c):
    c.equal("monitor passes at the start", lambda: printed("monitor passes"), "0 loop passes completed\n")
    for _ in range(PASSES + 1):  # the first stop at the loop head comes before any pass
        run_to(line_of("main", LOOP_HEAD))
    c.shows("mcount", PASSES, "mcount after %d passes" % PASSES)
    c.equal("monitor passes after %d passes" % PASSES, lambda: printed("monitor passes"),
            "%d loop passes completed\n" % PASSES)


def check_secondary(c):
    c.matches("before monitor secondary: thread 2 waits for its release", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\), waiting for release\)")
    c.equal("monitor secondary", lambda: printed("monitor secondary"), "core 1 released at its entry point\n")
    c.equal("the same two threads after it", thread_ids, [1, 2])
    c.matches("thread 2 released", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\)\) ")
    run("thread 2")
    c.matches("thread 2 at the secondary entry", lambda: run("frame"),
              r"0x%08x in _start_secondary \(\)" % (LOAD + 0x100))
    run_to("background")
    c.equal("thread 2 reaches background", lambda: gdb.selected_thread().num, 2)


def check_reset(c):
    """After the reset GDB's register cache is stale until flushed; the image comes
    back as loaded, with the second core held again."""
    run("set var period = 7")
    c.equal("monitor reset", lambda: printed("monitor reset"), "image reloaded; cores at their entry points\n")
    run("maintenance flush register-cache")
    run("thread 1")
    c.matches("after reset: core 0 at _start", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))
    c.equal("after reset: the same two threads", thread_ids, [1, 2])
    c.matches("after reset: thread 2 waits for its release again", lambda: run("info threads"),
              r"2 +Thread 1\.2 \(core 1, secondary \(background\), waiting for release\)")
    run_to(line_of("main", LOOP_HEAD))
    c.shows("period", 1000, "after reset: period as loaded")
    c.shows("mcount", 0, "after reset: mcount cleared by the start-up")
    c.equal("after reset: monitor passes", lambda: printed("monitor passes"), "0 loop passes completed\n")


def address(expression):
    return int(value("&" + expression))


def words(at, count, size):
    """What GDB reads at an address, as big-endian values of size bytes."""
    data = gdb.selected_inferior().read_memory(at, count * size).tobytes()
    return [int.from_bytes(data[i:i + size], "big") for i in range(0, len(data), size)]


def check_memory_commands(c):
    """md* shows memory as GDB reads it, in the target's byte order; mw* writes what
    GDB then reads; a write that does not fit and an address without memory are
    refused."""
    entry = LOAD + 4
    c.equal("monitor mdw ADDR COUNT", lambda: printed("monitor mdw 0x%x 3" % entry),
            "0x%08x: %s\n" % (entry, " ".join("%08x" % w for w in words(entry, 3, 4))))
    c.equal("monitor mdh ADDR COUNT", lambda: printed("monitor mdh 0x%x 2" % entry),
            "0x%08x: %s\n" % (entry, " ".join("%04x" % w for w in words(entry, 2, 2))))
    c.equal("monitor mdb ADDR", lambda: printed("monitor mdb %d" % (entry + 1)),
            "0x%08x: %02x\n" % (entry + 1, words(entry + 1, 1, 1)[0]))
    c.matches("monitor mdw: 9 words take two lines", lambda: printed("monitor mdw 0x%x 9" % entry),
              r"^0x%08x:( [0-9a-f]{8}){8}\n0x%08x: [0-9a-f]{8}\n$" % (entry, entry + 32))
    for command, variable, written in (("mww", "vuint", 0x12345678), ("mwh", "vushort", 0xbeef),
                                       ("mwb", "vuchar", 0x5a)):
        run("monitor %s 0x%x 0x%x" % (command, address(variable), written))
        c.shows("/x " + variable, hex(written), "monitor %s: %s written" % (command, variable))
    c.equal("monitor mwb: a value over a byte refused", lambda: printed("monitor mwb 0x%x 0x100" % address("vuchar")),
            "0x100 does not fit in 8 bits\n")
    c.equal("monitor mdw: no memory there", lambda: printed("monitor mdw 0xfffffff0 8"),
            "no memory at 0xfffffff0 (32 bytes)\n")


def check_register_commands(c):
    c.equal("monitor reg pc", lambda: printed("monitor reg pc"), "pc (/32): 0x%08x\n" % int(value("$pc")))
    c.matches("monitor reg: all of them", lambda: printed("monitor reg"),
              r"(?s)^core 0, primary \(main\):\nr0 \(/32\): 0x[0-9a-f]{8}\n.*\ncpsr \(/32\): 0x[0-9a-f]{8}\n$")
    saved = int(value("$r0"))
    c.equal("monitor reg r0 VALUE", lambda: printed("monitor reg r0 0x1234"), "r0 (/32): 0x00001234\n")
    run("maintenance flush register-cache")
    c.equal("monitor reg r0 VALUE: GDB reads it", lambda: hex(int(value("$r0"))), "0x1234")
    run("set $r0 = %d" % saved)
    c.matches("monitor reg bogus", lambda: printed("monitor reg bogus"), r"no register 'bogus'")


def mcount_shown():
    """mcount as monitor mdw shows it."""
    return int(printed("monitor mdw 0x%x" % address("mcount")).split()[1], 16)


def check_run_control(c):
    """resume lets the board run while GDB still sees it stopped: memory commands
    answer and show it counting, register commands ask for a halt; halt stops it."""
    run_to(line_of("main", LOOP_HEAD))
    c.matches("monitor resume", lambda: printed("monitor resume"), r"^running")
    before = mcount_shown()
    time.sleep(0.1)
    c.record("while resumed: monitor mdw shows mcount counting", mcount_shown() > before, before)
    c.equal("while resumed: monitor reg refused, the reason told once", lambda: printed("monitor reg pc"),
            "the cores are running: 'monitor halt' first\n")
    c.matches("monitor halt", lambda: printed("monitor halt"),
              r"^halted\ncore 0, primary \(main\): pc 0x[0-9a-f]{8}\ncore 1, [^\n]*: pc 0x%08x\n$" % (LOAD + 0x100))
    c.matches("monitor halt again", lambda: printed("monitor halt"), r"^already halted\n")
    run("maintenance flush register-cache")
    c.equal("after halt GDB goes on from where the board stopped", lambda: run_to(line_of("main", LOOP_HEAD)), "main")
    c.matches("monitor reset run", lambda: printed("monitor reset run"), r"cores running from their entry points")
    time.sleep(0.1)
    c.record("after reset run: the board counts", mcount_shown() > 0, mcount_shown())
    c.matches("monitor reset halt", lambda: printed("monitor reset halt"), r"cores at their entry points")
    run("maintenance flush register-cache")
    c.matches("after reset halt: core 0 at _start", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))
    c.matches("monitor reset bogus", lambda: printed("monitor reset bogus"), r"usage: reset \[halt\|run\]")


def main():
    checks.connect()
    c = checks.Checks("monitor")
    check_texts(c)
    check_memory_commands(c)
    check_memory_map(c)
    check_register_commands(c)
    check_run_control(c)
    check_passes(c)
    check_secondary(c)
    check_reset(c)
    c.finish()


main()
