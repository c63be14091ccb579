"""A GDB session to time: attaches to BENCH_REMOTE, prints every file-scope variable
of the showcase unit at the head of loop pass 1, and leaves the board stopped there
(`kill` keeps simboard's board as it is).

With BENCH_FROM_RESET=1 it first reloads the board and runs it to that place; without,
the board must already stand there, so the pair gives the share of the run. Without
BENCH_REMOTE it prints the initial values from the image file: GDB's own share.

  BENCH_REMOTE=127.0.0.1:PORT [BENCH_FROM_RESET=1] gdb-multiarch -nx -batch \\
      -x tools/bench/print_showcase.py build/sieve.elf
"""
import os

import gdb

LOOP_HEAD = "if (monHook != 0)"


def run(command):
    return gdb.execute(command, to_string=True)


def variables():
    """Names of the unit's file-scope variables."""
    unit = gdb.lookup_global_symbol("main").symtab
    return [s.name for block in (unit.global_block(), unit.static_block()) for s in block if s.is_variable]


def loop_head():
    main = gdb.lookup_global_symbol("main")
    source = open(main.symtab.fullname()).read().splitlines()
    line = main.line
    while LOOP_HEAD not in source[line - 1]:
        line += 1
    return "%s:%d" % (main.symtab.filename, line)


def main():
    remote = os.environ.get("BENCH_REMOTE")
    run("set confirm off")
    if not remote:  # the image file alone: GDB's own share
        for name in variables():
            run("print " + name)
        return
    run("target remote " + remote)
    if os.environ.get("BENCH_FROM_RESET") == "1":
        run("monitor reset")
        run("maintenance flush register-cache")
        run("tbreak " + loop_head())
        run("continue")
    for name in variables():
        run("print " + name)
    run("kill")


main()
