"""A board served --free-running keeps no history: GDB's reverse commands are
refused with the board's reason, which names the option, and the session goes on."""
import checks
from checks import printed, run, value


def main():
    checks.connect()
    c = checks.Checks("free-running")
    run("tbreak sieve")
    run("continue")
    pc = int(value("$pc"))
    for command in ("reverse-stepi", "reverse-continue"):
        c.matches("%s: the board's reason" % command, lambda: printed(command), r"--free-running")
        c.equal("%s: the board where it was" % command, lambda: int(value("$pc")), pc)
    c.matches("monitor history says why", lambda: run("monitor history"), r"--free-running")
    run("stepi")
    c.record("stepi after the refusals", int(value("$pc")) != pc)
    c.finish()


main()
