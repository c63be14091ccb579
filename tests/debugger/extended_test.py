"""The board through `target extended-remote`: run, kill and run again on one
connection (each run a freshly loaded image), then detach with the board running and
attach to it again."""
import os
import time

import gdb

import checks
from checks import printed, run, value

RUNNING_WHILE_DETACHED = 0.2  # seconds: many loop passes on the board


def thread_ids():
    run("info threads")
    return sorted(thread.num for thread in gdb.selected_inferior().threads())


def started():
    """`run` to the breakpoint at main; the function it stopped in."""
    run("run")
    return gdb.selected_frame().name()


def check_run_kill_run(c):
    run("break main")
    c.equal("run stops at main", started, "main")
    c.equal("run: two threads", thread_ids, [1, 2])
    run("set var period = 7")
    c.matches("kill", lambda: printed("kill"), r"\[Inferior 1 \(process 1\) killed\]")
    c.equal("after kill: no threads", thread_ids, [])
    c.equal("run again stops at main", started, "main")
    c.shows("period", 1000, "run again: the image loaded afresh")
    c.equal("run again: threads 1 and 2 again", thread_ids, [1, 2])
    run("delete")


def check_detach_attach(c):
    c.matches("detach keeps the connection", lambda: printed("detach"), r"\[Inferior 1 \(process 1\) detached\]")
    time.sleep(RUNNING_WHILE_DETACHED)
    run("attach 1")
    c.equal("attach 1: GDB has process 1 again", lambda: gdb.selected_inferior().pid, 1)
    c.record("attached: the board ran meanwhile", int(value("mcount")) > 0, value("mcount"))
    c.equal("attached: two threads", thread_ids, [1, 2])
    run("tbreak func2")
    run("continue")
    c.equal("attached: the board goes on to a breakpoint", lambda: gdb.selected_frame().name(), "func2")


def main():
    run("target extended-remote " + os.environ["SHOWCASE_REMOTE"])
    c = checks.Checks("extended-remote")
    check_run_kill_run(c)
    check_detach_attach(c)
    c.finish()


main()
