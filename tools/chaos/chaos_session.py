#!/usr/bin/env python3
"""Random debugging sessions against `simboard serve` over the raw GDB remote protocol.

A seeded client mixes what a debugger does with both cores: continues ended by a
breakpoint or by an interrupt sent at a random moment (also just before the
continue), breakpoints and watchpoints in both cores' loops inserted and removed,
GDB's step over a breakpoint with the other thread stopped, register and memory
reads and writes, monitor commands, detach and reattach, run and kill, and on a
deterministic board reverse steps and continues. After every operation it checks
that the server answered, that a stop is one the operation can give (a thread that
was resumed, at a breakpoint or watchpoint that is inserted, in the core whose loop
holds it), that both threads exist and that the memory it wrote reads back.

  tools/chaos/chaos_session.py [--simboard PATH] [--image ELF] [--mode MODE] [--seed N]
                      [--operations N | --minutes M] [--quiet] [--no-reverse] [--free-running]
                      [--trace] [--server-log FILE]

MODE: all-stop (both cores free-running), deterministic (the cores in turns, with a
history, reverse commands mixed in), non-stop (QNonStop:1, each thread on its own;
the cores in turns as `simboard serve` runs them, or free with --free-running).
The seed is printed first: the same seed replays the same session. Exits 1 when a
check failed, 2 when the session could not start.
"""
import argparse
import collections
import os
import random
import select
import socket
import subprocess
import sys
import time

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOAD = 0x20000          # simboard serve's default load address
SCRATCH = 0xff0000      # free RAM of the default 16 MiB board, which the image never touches
ANSWER_LIMIT = 10.0     # seconds for any reply
STOP_LIMIT = 10.0       # seconds for a stop that must come (an interrupt, a breakpoint in a loop)
TRACE_LENGTH = 40       # exchanges shown before a violation with --trace

# Breakpoints in each core's loop: the primary's routines and the secondary's
# countdown (background), as offsets from the symbol; a stop there names that core.
PRIMARY_SITES = [("main", None), ("func2", 0), ("func4", 0), ("func14", 0), ("func20", 0), ("func26", 0)]
SECONDARY_SITES = [("background", 0x3c), ("background", 0x58), ("background", 0x64), ("background", 0x28)]
# Watched variables, each written by one core: mcount by the primary each pass,
# bcnt1 by the secondary at every countdown step, bcnt2 by the secondary each round.
WATCHED = ["mcount", "plot2", "bcnt1.0", "bcnt2.1"]
MONITOR = ["reg", "mdw 0x20000 4", "passes", "offset", "help", "halt", "reset", "reset run", "resume",
           "mww 0xff0100 0x12345678", "secondary"]


class Violation(Exception):
    pass


def checksum(payload):
    return b"%02x" % (sum(payload) % 256)


def symbols(image):
    table = {}
    out = subprocess.run(["arm-none-eabi-nm", image], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3:
            table[fields[2]] = int(fields[0], 16)
    return table


def thread_of(text):
    """Thread number of "p1.2" or "2"."""
    return int(text.split(".")[-1], 16)


def parse_stop(packet):
    """(signal, fields) of a T stop reply, or None."""
    if not packet.startswith("T") or len(packet) < 3:
        return None
    fields = {}
    for item in packet[3:].split(";"):
        if item:
            key, _, value = item.partition(":")
            fields[key] = value
    return int(packet[1:3], 16), fields


class Connection:
    """One client connection in no-ack mode: packets, notifications, the interrupt byte."""

    def __init__(self, address):
        host, port = address.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)), timeout=ANSWER_LIMIT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.notifications = []
        self.closed = False
        self.began = time.monotonic()
        self.exchanges = collections.deque(maxlen=TRACE_LENGTH)  # (seconds, direction, text)

    def note(self, direction, text):
        self.exchanges.append((time.monotonic() - self.began, direction, text[:100]))

    def send(self, payload):
        data = payload.encode("latin-1")
        self.note("->", payload)
        self.sock.sendall(b"$" + data + b"#" + checksum(data))

    def interrupt(self):
        self.note("->", "^C")
        self.sock.sendall(b"\x03")

    def _frame(self):
        """Takes one whole packet or notification off the buffer: (kind, text) or None."""
        while self.buffer and self.buffer[:1] in (b"+", b"-"):
            self.buffer = self.buffer[1:]
        if not self.buffer:
            return None
        start = self.buffer[:1]
        if start not in (b"$", b"%"):
            raise Violation("stray byte %r from the server" % self.buffer[:1])
        end = self.buffer.find(b"#")
        if end < 0 or len(self.buffer) < end + 3:
            return None
        text = self.buffer[1:end].decode("latin-1")
        self.buffer = self.buffer[end + 3:]
        self.note("<-" if start == b"$" else "<%", text)
        return ("notification" if start == b"%" else "packet"), text

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.sock], [], [], left)
        if not ready:
            return False
        data = self.sock.recv(65536)
        if not data:
            self.closed = True
            raise ConnectionError("the server closed the connection")
        self.buffer += data
        return True

    def _next_packet(self, deadline, until_notified):
        """The next packet that comes before the deadline, the notifications on the
        way queued; None when none comes, or, until_notified, once one is queued."""
        while True:
            frame = self._frame()
            if frame is None:
                if not self._fill(deadline):
                    return None
                continue
            kind, text = frame
            if kind == "packet":
                return text
            self.notifications.append(text)
            if until_notified:
                return None

    def reply(self, limit=ANSWER_LIMIT, console=None):
        """The next packet (console `O` packets go to `console`); None on timeout."""
        deadline = time.monotonic() + limit
        while True:
            text = self._next_packet(deadline, until_notified=False)
            shown = console is not None and text is not None and text.startswith("O") and text != "OK"
            if not shown:
                return text
            console.append(bytes.fromhex(text[1:]).decode("latin-1"))

    def notification(self, limit):
        if not self.notifications:
            text = self._next_packet(time.monotonic() + limit, until_notified=True)
            if text is not None:
                raise Violation("a packet %r nobody asked for" % text)
            if not self.notifications:
                return None
        return self.notifications.pop(0)

    def ask(self, payload, limit=ANSWER_LIMIT, console=None):
        self.send(payload)
        answer = self.reply(limit, console)
        if answer is None:
            raise Violation("no answer to %s within %.0f s" % (payload[:40], limit))
        return answer

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Session:
    def __init__(self, args, address, seed):
        self.args = args
        self.address = address
        self.random = random.Random(seed)
        self.mode = args.mode
        self.non_stop = args.mode == "non-stop"
        table = symbols(args.image)
        self.sites = {}
        for name, offset in PRIMARY_SITES:
            self.sites[LOAD + table[name] + (offset or 0)] = 1
        for name, offset in SECONDARY_SITES:
            self.sites[LOAD + table[name] + offset] = 2
        self.watch_targets = [LOAD + table[name] for name in WATCHED]
        self.operations = 0
        self.counts = {}
        self.violations = []
        self.conn = None

    # --- the model of what the server holds
    def forget_points(self):
        self.breakpoints = set()
        self.watchpoints = set()   # (type, address, length)

    def forget_memory(self):
        self.written = {}

    def connect(self):
        if self.conn:
            self.conn.close()
        self.conn = Connection(self.address)
        self.forget_points()
        self.forget_memory()
        self.interrupt_may_be_owed = False
        self.unwatched = False
        self.running = set()  # non-stop: threads resumed and not yet reported stopped
        # Non-stop: breakpoints removed while a thread ran; its stop at one may
        # already be on its way (GDB keeps such "moribund" locations for a while).
        self.removed_while_running = {1: set(), 2: set()}
        self.watch_removed_while_running = {1: False, 2: False}
        c = self.conn
        c.ask("qSupported:multiprocess+;swbreak+;hwbreak+;vContSupported+;no-resumed+")
        if c.ask("QStartNoAckMode") != "OK":
            raise Violation("no-ack mode refused")
        c.ask("!")
        if self.non_stop and c.ask("QNonStop:1") != "OK":
            raise Violation("QNonStop:1 refused")
        first = c.ask("?")
        if self.non_stop:
            self.attaching = True  # the stopped threads, as the client finds them
            self.drain_stops(first, "?")
            while self.collect_notifications(0.1):  # the others are told after the first
                pass
            self.attaching = False
        else:
            stop = parse_stop(first)
            if stop is None:
                raise Violation("? answered %r" % first)
            if any(k in stop[1] for k in ("swbreak", "hwbreak", "watch", "rwatch", "awatch")):
                self.fail("a new client is told of a stop at a point it never inserted: %s" % first)
        c.ask("Hgp1.1")

    # --- checks
    def fail(self, what):
        self.violations.append((self.operations, self.current, what))
        if not self.args.quiet:
            print("VIOLATION at operation %d (%s): %s" % (self.operations, self.current, what), flush=True)
        if self.args.trace and self.conn:
            for seconds, direction, text in self.conn.exchanges:
                print("  %10.4f %s %s" % (seconds, direction, text))

    def check_stop(self, packet, resumed, interrupted, allow_step=None):
        """A stop reply of an all-stop resume of the threads `resumed`."""
        stop = parse_stop(packet)
        if stop is None:
            raise Violation("a resume answered %r" % packet)
        signal, fields = stop
        thread = thread_of(fields.get("thread", "0"))
        pc = int(fields["0f"], 16) if "0f" in fields else None
        if thread not in (1, 2):
            self.fail("stop of thread %r" % fields.get("thread"))
        if thread not in resumed:
            self.fail("stop of thread %d, which was not resumed (%s)" % (thread, sorted(resumed)))
        if signal == 2:
            if not interrupted and not self.interrupt_may_be_owed:
                self.fail("an interrupt stop nobody asked for: %s" % packet)
        elif "swbreak" in fields or "hwbreak" in fields:
            if pc not in self.breakpoints:
                self.fail("a breakpoint stop at 0x%x, where none is inserted (%s)" % (pc or 0, sorted(map(hex, self.breakpoints))))
            elif self.sites.get(pc) not in (None, thread):
                self.fail("thread %d stopped at 0x%x, in the other core's loop" % (thread, pc))
        elif any(k in fields for k in ("watch", "rwatch", "awatch")):
            kind = next(k for k in ("watch", "rwatch", "awatch") if k in fields)
            address = int(fields[kind], 16)
            ztype = {"watch": "2", "rwatch": "3", "awatch": "4"}[kind]
            if not any(t == ztype and a <= address < a + n for t, a, n in self.watchpoints):
                self.fail("a %s stop at 0x%x, where no such watchpoint is inserted" % (kind, address))
        elif "replaylog" in fields:
            if self.mode != "deterministic":
                self.fail("end of history outside reverse: %s" % packet)
        elif signal == 5 and allow_step == thread:
            pass
        else:
            self.fail("a stop the operation cannot give: %s" % packet)
        self.interrupt_may_be_owed = False
        return thread, signal, fields

    def check_threads(self):
        c = self.conn
        listed = c.ask("qfThreadInfo")
        if listed != "mp1.1,p1.2":
            self.fail("threads listed as %r" % listed)
        for thread in (1, 2):
            if c.ask("Tp1.%d" % thread) != "OK":
                self.fail("thread %d not alive" % thread)

    def check_memory(self):
        for address, data in self.written.items():
            got = self.conn.ask("m%x,%x" % (address, len(data)))
            if got != data.hex():
                self.fail("memory at 0x%x reads %s, written %s" % (address, got, data.hex()))

    # --- all-stop run control
    def resume_all_stop(self, packet, resumed, interrupt_after=None, interrupt_before=False, allow_step=None):
        c = self.conn
        owed_before = self.interrupt_may_be_owed
        interrupted = False
        if interrupt_before:
            c.interrupt()
            time.sleep(0.001)
            interrupted = True
        c.send(packet)
        self.unwatched = False
        answer = None
        console = []  # a fault's line comes before its stop
        if interrupt_after is not None:
            answer = c.reply(interrupt_after, console)
            if answer is None:
                c.interrupt()
                interrupted = True
        if answer is None:
            limit = STOP_LIMIT if interrupted or self.breakpoints or self.watchpoints or allow_step else 0.3
            answer = c.reply(limit, console)
            if answer is None and not interrupted:
                c.interrupt()  # nothing to stop it: as a user would
                interrupted = True
                answer = c.reply(STOP_LIMIT, console)
        if answer is None:
            raise Violation("no stop after %s%s" % (packet, " and an interrupt" if interrupted else ""))
        if answer.startswith("E"):
            self.interrupt_may_be_owed |= interrupted  # it came while stopped
            return None
        thread, signal, fields = self.check_stop(answer, resumed, interrupted, allow_step)
        self.note_interrupt(interrupted, signal, owed_before)
        return thread, signal, fields

    def note_interrupt(self, interrupted, signal, owed_before):
        """Our interrupt may be owed after the stop: it crossed a stop of another
        kind, or the stop was an earlier owed one's, told at once (the server keeps
        one that comes while stopped for the next resume, as gdbserver does)."""
        if interrupted and (signal != 2 or owed_before):
            self.interrupt_may_be_owed = True

    def op_continue(self):
        how = self.random.random()
        if how < 0.15:
            self.resume_all_stop("vCont;c", {1, 2}, interrupt_before=True)
        else:
            self.resume_all_stop("vCont;c", {1, 2}, interrupt_after=self.random.uniform(0, 0.03))

    def op_step_over(self):
        """GDB's way past a breakpoint: remove it, step that thread alone, put it back."""
        result = self.resume_all_stop("vCont;c", {1, 2}, interrupt_after=self.random.uniform(0.005, 0.05))
        if not result:
            return
        thread, signal, fields = result
        pc = int(fields.get("0f", "0"), 16)
        at_breakpoint = "swbreak" in fields and pc in self.breakpoints
        if at_breakpoint:
            self.remove_breakpoint(pc)
        if self.random.random() < 0.5:  # meanwhile the other thread's breakpoints go
            for other in [a for a in self.breakpoints if self.sites.get(a) not in (None, thread)]:
                self.remove_breakpoint(other)
        self.resume_all_stop("vCont;s:p1.%d" % thread, {thread}, allow_step=thread)
        if at_breakpoint:
            self.insert_breakpoint(pc)

    def op_step(self):
        thread = self.random.choice((1, 2))
        if self.random.random() < 0.5:
            self.resume_all_stop("vCont;s:p1.%d" % thread, {thread}, allow_step=thread)
        else:
            self.resume_all_stop("vCont;s:p1.%d;c" % thread, {1, 2}, allow_step=thread,
                                 interrupt_after=self.random.uniform(0.01, 0.05))

    def op_reverse(self):
        c = self.conn
        thread = self.random.choice((1, 2))
        if c.ask("Hcp1.%d" % thread) != "OK":
            self.fail("Hc of thread %d refused" % thread)  # GDB takes any answer as done
        command = self.random.choice(("bs", "bc"))
        owed_before = self.interrupt_may_be_owed
        interrupted = False
        c.send(command)
        answer = None
        if self.random.random() < 0.3:  # Ctrl-C while it replays
            answer = c.reply(self.random.uniform(0, 0.02), console=[])
            if answer is None:
                c.interrupt()
                interrupted = True
        if answer is None:
            answer = c.reply(60, console=[])
        if answer is None:
            raise Violation("no answer to %s%s" % (command, " and an interrupt" if interrupted else ""))
        if answer.startswith("E"):
            self.interrupt_may_be_owed |= interrupted  # it came while stopped
            return
        _, signal, _ = self.check_stop(answer, {thread} if command == "bs" else {1, 2}, interrupted,
                                       allow_step=thread if command == "bs" else None)
        self.note_interrupt(interrupted, signal, owed_before)

    # --- breakpoints and watchpoints
    def insert_breakpoint(self, address):
        if self.conn.ask("Z0,%x,4" % address) != "OK":
            self.fail("Z0 at 0x%x refused" % address)
        else:
            self.breakpoints.add(address)

    def remove_breakpoint(self, address):
        if self.conn.ask("z0,%x,4" % address) != "OK":
            self.fail("z0 at 0x%x refused" % address)
        self.breakpoints.discard(address)
        for thread in self.running:
            self.removed_while_running[thread].add(address)

    def op_breakpoint(self):
        address = self.random.choice(sorted(self.sites))
        if address in self.breakpoints:
            self.remove_breakpoint(address)
        else:
            self.insert_breakpoint(address)

    def op_watchpoint(self):
        if self.watchpoints and self.random.random() < 0.5:
            point = self.random.choice(sorted(self.watchpoints))
            if self.conn.ask("z%s,%x,%x" % point) != "OK":
                self.fail("z%s refused" % point[0])
            self.watchpoints.discard(point)
            for thread in self.running:
                self.watch_removed_while_running[thread] = True
            return
        point = (self.random.choice("234"), self.random.choice(self.watch_targets), 4)
        if self.conn.ask("Z%s,%x,%x" % point) != "OK":
            self.fail("Z%s refused" % point[0])
        else:
            self.watchpoints.add(point)

    # --- registers and memory
    def stopped_thread(self):
        candidates = [t for t in (1, 2) if t not in self.running]
        return self.random.choice(candidates) if candidates else None

    def op_registers(self):
        c = self.conn
        thread = self.stopped_thread()
        if thread is None or self.unwatched:
            return
        c.ask("Hgp1.%d" % thread)
        registers = c.ask("g")
        if len(registers) != 17 * 8:
            self.fail("g of thread %d answered %r" % (thread, registers[:40]))
            return
        number = self.random.randrange(0, 13)
        original = registers[8 * number:8 * number + 8]
        value = "%08x" % self.random.getrandbits(32)
        for written in (value, original):
            if c.ask("P%x=%s" % (number, written)) != "OK":
                self.fail("P r%d refused" % number)
            got = c.ask("p%x" % number)
            if got != written:
                self.fail("r%d of thread %d reads %s after writing %s" % (number, thread, got, written))

    def op_memory(self):
        c = self.conn
        address = SCRATCH + 4 * self.random.randrange(0, 64)
        data = bytes(self.random.getrandbits(8) for _ in range(self.random.choice((1, 4, 16))))
        if self.random.random() < 0.5:
            answer = c.ask("M%x,%x:%s" % (address, len(data), data.hex()))
        else:
            escaped = bytearray()
            for byte in data:
                escaped += bytes((0x7d, byte ^ 0x20)) if byte in b"#$}*" else bytes((byte,))
            answer = c.ask("X%x,%x:%s" % (address, len(data), escaped.decode("latin-1")))
        if answer != "OK":
            self.fail("memory write at 0x%x answered %r" % (address, answer))
            return
        for at in [a for a in self.written if address <= a < address + len(data) or a <= address < a + len(self.written[a])]:
            del self.written[at]
        self.written[address] = data
        c.ask("m%x,100" % (LOAD + 0x3c00))  # the image's variables, any time

    # --- monitor commands
    def op_monitor(self):
        command = self.random.choice(MONITOR)
        console = []
        answer = self.conn.ask("qRcmd," + command.encode().hex(), limit=20, console=console)
        if not answer.startswith("OK") and not answer.startswith("E"):
            self.fail("monitor %s answered %r" % (command, answer))
        if answer != "OK":
            return
        if self.non_stop and command in ("reset run", "resume"):
            if not any("continue -a" in line for line in console):
                self.fail("monitor %s in non-stop mode was not refused" % command)
            return
        if command.startswith("reset"):
            self.forget_memory()
            if self.non_stop:
                self.expect_all_stopped("monitor " + command)
        if command in ("reset run", "resume") and not self.non_stop:
            self.unwatched = True
        if command == "halt" and self.non_stop:
            self.expect_all_stopped("monitor halt")
        if command.startswith("mww"):
            self.written = {a: d for a, d in self.written.items() if not (a <= 0xff0100 < a + len(d))}
            self.written[0xff0100] = bytes.fromhex("12345678")

    # --- the process and the connection
    def op_detach(self):
        c = self.conn
        answer = c.ask("D;1")
        if answer != "OK":
            self.fail("D answered %r" % answer)
        time.sleep(self.random.uniform(0, 0.02))
        self.connect()

    def op_run_kill(self):
        c = self.conn
        if self.random.random() < 0.5:
            if c.ask("vKill;1") != "OK":
                self.fail("vKill refused")
        answer = c.ask("vRun;", limit=20, console=[])
        if not answer.startswith("T"):
            self.fail("vRun answered %r" % answer)
        c.notifications = []  # stops of the process that was, on their way before the reply
        self.forget_points()
        self.forget_memory()
        self.running = set()
        self.unwatched = False

    # --- non-stop
    def drain_stops(self, first, why):
        """The stop packets of a notification or of `?`, up to vStopped's OK."""
        packet = first
        while packet != "OK":
            stop = parse_stop(packet)
            if stop is None:
                raise Violation("%s: %r where a stop was due" % (why, packet))
            self.take_stop(stop, packet)
            packet = self.conn.ask("vStopped")
        while self.conn.notifications:
            self.drain_stops(self.conn.notifications.pop(0)[len("Stop:"):], "a notification")

    def take_stop(self, stop, packet):
        signal, fields = stop
        thread = thread_of(fields.get("thread", "0"))
        pc = int(fields["0f"], 16) if "0f" in fields else None
        if "swbreak" in fields and pc not in self.breakpoints and pc not in self.removed_while_running.get(thread, ()):
            self.fail("a breakpoint stop at 0x%x, where none is inserted" % (pc or 0))
        if any(k in fields for k in ("watch", "rwatch", "awatch")) and not self.watchpoints and \
                not self.watch_removed_while_running.get(thread):
            self.fail("a watchpoint stop with none inserted: %s" % packet)
        if not self.attaching and thread not in self.running:
            self.fail("a stop of thread %d, which was not running: %s" % (thread, packet))
        self.running.discard(thread)

    def collect_notifications(self, limit):
        note = self.conn.notification(limit)
        if note is not None:
            self.drain_stops(note[len("Stop:"):], "a notification")
        return note is not None

    def expect_all_stopped(self, why):
        deadline = time.monotonic() + STOP_LIMIT
        while self.running and time.monotonic() < deadline:
            self.collect_notifications(deadline - time.monotonic())
        if self.running:
            self.fail("%s left thread(s) %s running" % (why, sorted(self.running)))
            self.running = set()

    def standing(self, thread):
        """Where a stopped thread stands (pc and sp): what the other thread does
        leaves it there in non-stop mode."""
        if thread in self.running:
            return None
        self.conn.ask("Hgp1.%d" % thread)
        return self.conn.ask("pf"), self.conn.ask("pd")

    def check_stays(self, thread, before, why):
        if before is not None and thread not in self.running and self.standing(thread) != before:
            self.fail("%s moved thread %d, which stays (it stood at pc %s)" % (why, thread, before[0]))

    def op_non_stop(self):
        c = self.conn
        self.collect_notifications(0)
        choice = self.random.random()
        thread = self.random.choice((1, 2))
        if choice < 0.6:
            action = "c" if choice < 0.4 else "s"
            if thread not in self.running:
                other = self.standing(3 - thread)
                if c.ask("vCont;%s:p1.%d" % (action, thread)) != "OK":
                    self.fail("vCont;%s refused" % action)
                self.running.add(thread)
                self.removed_while_running[thread] = set()
                self.watch_removed_while_running[thread] = False
                self.check_stays(3 - thread, other, "vCont;%s of thread %d" % (action, thread))
        else:
            if thread in self.running:
                if c.ask("vCont;t:p1.%d" % thread) != "OK":
                    self.fail("vCont;t refused")
                deadline = time.monotonic() + STOP_LIMIT
                while thread in self.running and time.monotonic() < deadline:
                    self.collect_notifications(deadline - time.monotonic())
                if thread in self.running:
                    self.fail("thread %d did not stop after vCont;t" % thread)
                    self.running.discard(thread)
        self.collect_notifications(self.random.uniform(0, 0.02))

    def op_reverse_non_stop(self):
        """bs or bc of a stopped thread: GDB reads no reply in non-stop mode, the stop
        comes as a notification (where it stands when the other thread runs)."""
        c = self.conn
        self.collect_notifications(0)
        thread = self.stopped_thread()
        if thread is None:
            return
        other = self.standing(3 - thread)
        if c.ask("Hcp1.%d" % thread) != "OK":
            self.fail("Hc of thread %d refused" % thread)
        self.running.add(thread)
        self.removed_while_running[thread] = set()
        self.watch_removed_while_running[thread] = False
        command = self.random.choice(("bs", "bc"))
        c.send(command)
        if self.random.random() < 0.3:  # stopped while it replays
            self.collect_notifications(self.random.uniform(0, 0.02))
            if thread in self.running and c.ask("vCont;t:p1.%d" % thread) != "OK":
                self.fail("vCont;t during a reverse command refused")
        deadline = time.monotonic() + 60
        while thread in self.running and time.monotonic() < deadline:
            self.collect_notifications(deadline - time.monotonic())
        if thread in self.running:
            self.fail("no stop of thread %d after a reverse command" % thread)
            self.running.discard(thread)
        self.check_stays(3 - thread, other, "%s of thread %d" % (command, thread))

    # --- the session
    def operation_table(self):
        ops = [(self.op_breakpoint, 3), (self.op_watchpoint, 1), (self.op_registers, 2), (self.op_memory, 2),
               (self.op_monitor, 1), (self.op_detach, 0.3), (self.op_run_kill, 0.3)]
        if self.non_stop:
            ops += [(self.op_non_stop, 8)]
        else:
            ops += [(self.op_continue, 4), (self.op_step_over, 3), (self.op_step, 2)]
        if self.mode == "deterministic" and not self.args.no_reverse:
            ops += [(self.op_reverse, 1.5)]
        if self.non_stop and not self.args.free_running and not self.args.no_reverse:
            ops += [(self.op_reverse_non_stop, 1.5)]
        return ops

    def run(self, operations, seconds):
        self.current = "connect"
        self.attaching = False
        self.connect()
        ops = self.operation_table()
        functions = [f for f, _ in ops]
        weights = [w for _, w in ops]
        deadline = time.monotonic() + seconds if seconds else None
        while (operations is None or self.operations < operations) and (deadline is None or time.monotonic() < deadline):
            op = self.random.choices(functions, weights)[0]
            self.current = op.__name__[3:]
            self.operations += 1
            self.counts[self.current] = self.counts.get(self.current, 0) + 1
            try:
                op()
                if self.non_stop:
                    self.collect_notifications(0)
                self.check_threads()
                self.check_memory()
            except (Violation, ConnectionError, OSError) as failure:
                self.fail(str(failure))
                self.current = "connect"
                try:
                    self.connect()
                except (Violation, ConnectionError, OSError) as again:
                    self.fail("reconnecting: %s" % again)
                    return


def serve(args):
    options = ["--secondary"]
    if args.mode == "deterministic":
        options += ["--deterministic", "--history", "16"]
    elif args.mode == "all-stop" or args.free_running:
        options += ["--free-running"]
    log = open(args.server_log, "w") if args.server_log else subprocess.DEVNULL
    server = subprocess.Popen([args.simboard, "serve", args.image, "--port", "0"] + options,
                              stdout=subprocess.PIPE, stderr=log, text=True)
    line = server.stdout.readline()  # "simboard: GDB server listening on 127.0.0.1:PORT"
    if not line:
        sys.exit("chaos_session: the board did not start")
    return server, line.split()[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = os.path.dirname(TOOLS)
    parser.add_argument("--simboard", default=os.environ.get("SIMBOARD", os.path.join(root, "build", "simboard")))
    parser.add_argument("--image", default=os.path.join(root, "build", "sieve.elf"))
    parser.add_argument("--mode", choices=("all-stop", "deterministic", "non-stop"), default="all-stop")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--operations", type=int, default=None)
    parser.add_argument("--minutes", type=float, default=None)
    parser.add_argument("--quiet", action="store_true", help="only the summary")
    parser.add_argument("--no-reverse", action="store_true", help="no reverse commands")
    parser.add_argument("--free-running", action="store_true", help="non-stop: the cores free-running")
    parser.add_argument("--trace", action="store_true", help="show the last exchanges before each violation")
    parser.add_argument("--server-log", metavar="FILE", help="the server's messages (else discarded)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    operations = args.operations if args.operations is not None or args.minutes else 300
    print("chaos_session: mode %s, seed %d (replay: --mode %s --seed %d)" % (args.mode, seed, args.mode, seed), flush=True)

    server, address = serve(args)
    session = Session(args, address, seed)
    began = time.monotonic()
    try:
        session.run(operations, args.minutes * 60 if args.minutes else None)
    except (Violation, ConnectionError, OSError) as failure:
        session.fail("the session could not go on: %s" % failure)
    finally:
        alive = server.poll() is None
        server.terminate()
        server.wait()
    if not alive:
        session.fail("the server died")
    counts = ", ".join("%s %d" % item for item in sorted(session.counts.items()))
    print("chaos_session: mode %s, seed %d: %d operations in %.0f s (%s); %d violations" % (
        args.mode, seed, session.operations, time.monotonic() - began, counts, len(session.violations)))
    for index, name, what in session.violations[:20]:
        print("  operation %d (%s): %s" % (index, name, what))
    sys.exit(1 if session.violations else 0)


if __name__ == "__main__":
    main()
