"""A probe user's flow on a board served at 0x20000: `monitor reset halt`, `load`,
`break main`, `continue`. A plain `load` writes the image at its link address 0 and
sets the pc to 4; the board keeps the pc where its own copy starts and says in one
line what to type instead, so main is still reached. `load FILE 0x20000` with the pc
set to 0x20004 is that flow, and GDB knows the board's memory from its map."""
import gdb

import checks
from checks import printed, run, run_to

LOAD = 0x20000
REFUSAL = ("Could not write register \"pc\"; remote failure reply 'E.pc not moved to 0x4: the image was loaded at "
           "its link address 0x0, but this board runs it at 0x20000, where GDB's symbols are (type 'load FILE "
           "0x20000', then set the pc to 0x20004)'\n")


def check_plain_load(c):
    run("monitor reset halt")
    shown = printed("load")
    c.matches("plain load: sections at the link address", lambda: shown, r"Loading section \.text, size 0x[0-9a-f]+ lma 0x0\n")
    c.equal("plain load: the line that says what to type", lambda: shown[shown.index("Could not"):], REFUSAL)
    c.matches("plain load: the pc stays at the board's copy", lambda: run("print $pc"), r"0x%x <_start>" % (LOAD + 4))
    c.equal("plain load: break main, continue", lambda: run_to("main"), "main")


def check_load_at_the_board_address(c):
    run("monitor reset halt")
    shown = printed("load %s 0x%x" % (gdb.current_progspace().filename, LOAD))
    c.matches("load FILE 0x20000: sections there", lambda: shown, r"Loading section \.text, size 0x[0-9a-f]+ lma 0x20000\n")
    c.equal("load FILE 0x20000: no refusal", lambda: "Could not" in shown, False)
    run("set $pc = 0x%x" % (LOAD + 4))
    c.equal("load FILE 0x20000: break main, continue", lambda: run_to("main"), "main")


def main():
    checks.connect()
    c = checks.Checks("probe load")
    check_plain_load(c)
    check_load_at_the_board_address(c)
    c.finish()


main()
