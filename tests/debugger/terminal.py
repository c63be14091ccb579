"""`make debug` in a pseudo-terminal, as a user runs it: what the terminal shows,
input typed at prompts, Ctrl-C, and make's exit status."""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("SHOWCASE_BUILD", os.path.join(ROOT, "build")))
WAIT_SECONDS = 60  # for one prompt; a session that stalls fails instead of hanging
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-B]")


class Terminal:
    """A command in a pseudo-terminal 200 columns wide and 500 rows high, so GDB
    neither wraps nor pages; `shown` is what it shows, with carriage returns and
    escape sequences taken out."""

    def __init__(self, command, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(ROOT)
            os.execvpe(command[0], command, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 500, 200, 0, 0))
        self.shown = ""
        self.ended = False

    def read_until(self, done):
        deadline = time.monotonic() + WAIT_SECONDS
        while not done(self.shown) and not self.ended:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("nothing awaited within %d s; the terminal shows:\n%s" % (
                    WAIT_SECONDS, self.shown[-2000:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536).decode("utf-8", "replace")
            except OSError:  # the other side closed: the command ended
                chunk = ""
            if not chunk:
                self.ended = True
            self.shown += ESCAPES.sub("", chunk).replace("\r", "")

    def read_to_prompt(self, prompt="(gdb) "):
        self.read_until(lambda shown: shown.endswith(prompt))

    def type(self, text):
        """Types a line and waits for its echo, so that a prompt awaited next is a new one."""
        typed_at = len(self.shown)
        os.write(self.fd, (text + "\n").encode())
        self.read_until(lambda shown: text + "\n" in shown[typed_at:])

    def interrupt(self):
        os.write(self.fd, b"\x03")

    def close(self):
        """The command's exit status; a command still running is ended first."""
        finished, status = os.waitpid(self.pid, os.WNOHANG)
        if not finished:
            os.kill(self.pid, signal.SIGTERM)
            _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def make_debug():
    """`make debug` for this build, in a terminal of its own. make's own variables
    are taken out of the environment: a make that runs the tests is not this one's
    parent."""
    env = {key: value for key, value in os.environ.items() if key not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env["TERM"] = "dumb"
    return Terminal(["make", "debug", "BUILD=" + os.path.relpath(BUILD, ROOT)], env)
