#!/usr/bin/env python3
"""Round trip of the GDB server's `m` packet: serves the image on a free loopback port
with the board stopped at its entry (or, with --running, with both cores running, as
a live view in GDB's non-stop mode reads), reads 4 bytes a number of times over a raw
socket in no-ack mode (as GDB talks), and prints the median and spread of one read.

  tools/bench/gdb_round_trip.py [--simboard PATH] [--image ELF] [--reads N] [--address ADDR] [--running]
"""
import argparse
import contextlib
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def packet(payload):
    return b"$%s#%02x" % (payload, sum(payload) % 256)


class Client:
    def __init__(self, address):
        host, port = address.rsplit(":", 1)
        self.sock = socket.create_connection((host, int(port)))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def reply(self):
        """The payload of the next packet, skipping acks."""
        while True:
            start = self.buffer.find(b"$")
            end = self.buffer.find(b"#", start + 1) if start >= 0 else -1
            if end >= 0 and len(self.buffer) >= end + 3:
                payload = self.buffer[start + 1:end]
                self.buffer = self.buffer[end + 3:]
                return payload
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("the server closed the connection")
            self.buffer += data

    def ask(self, payload):
        self.sock.sendall(packet(payload))
        return self.reply()

    def ask_ok(self, payload):
        reply = self.ask(payload)
        if reply != b"OK":
            raise RuntimeError("%s: %r" % (payload.decode(), reply))

    def start_no_ack(self):
        if self.ask(b"QStartNoAckMode") != b"OK":
            raise RuntimeError("the server refused no-ack mode")
        self.sock.sendall(b"+")


def serve(simboard, image):
    """`simboard serve --secondary` on a free port: the process and its address;
    exits with the reason when there is no board or image, or it does not start."""
    tool = os.path.basename(sys.argv[0])
    for kind, path in (("board", simboard), ("image", image)):
        if not os.path.isfile(path):
            sys.exit("%s: no %s at %s (run 'make build', or name one)" % (tool, kind, path))
    with tempfile.TemporaryFile("w+") as messages:
        server = subprocess.Popen([simboard, "serve", image, "--port", "0", "--secondary"], stdout=subprocess.PIPE,
                                  stderr=messages, text=True)
        line = server.stdout.readline()  # "simboard: GDB server listening on 127.0.0.1:PORT"
        if not line:
            server.wait()
            messages.seek(0)
            sys.exit("%s: the board did not start: %s" % (tool, messages.read().strip()))
    return server, line.split()[-1]


@contextlib.contextmanager
def attached(args):
    """args.image served by args.simboard and a client attached in no-ack mode:
    (server, client), both gone at the end."""
    server, address = serve(args.simboard, args.image)
    try:
        client = Client(address)
        client.start_no_ack()
        yield server, client
        client.sock.close()
    finally:
        server.terminate()
        server.wait()


def bench_arguments(description):
    """The command line the benches share: the board and the image it serves."""
    parser = argparse.ArgumentParser(description=description.split("\n\n")[0])
    parser.add_argument("--simboard", default=os.path.join(ROOT, "build", "simboard"))
    parser.add_argument("--image", default=os.path.join(ROOT, "build", "sieve.elf"))
    return parser


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--reads", type=int, default=10000)
    parser.add_argument("--address", default="20004", help="hex, without 0x (default: _start)")
    parser.add_argument("--running", action="store_true", help="read while the cores run")
    args = parser.parse_args()

    with attached(args) as (_, client):
        if args.running:
            client.sock.sendall(packet(b"vCont;c"))  # answered only when the cores stop
        request = b"m%s,4" % args.address.encode()
        times = []
        for _ in range(args.reads):
            begin = time.perf_counter_ns()
            answer = client.ask(request)
            times.append(time.perf_counter_ns() - begin)
            if len(answer) != 8:
                raise RuntimeError("unexpected answer %r" % answer)
        if args.running:
            client.sock.sendall(b"\x03")
            if not client.reply().startswith(b"T"):
                raise RuntimeError("no stop reply after the interrupt")
    times.sort()
    micro = [t / 1000 for t in times]
    print("%d reads of 4 bytes: median %.1f us, 10%% %.1f us, 90%% %.1f us, max %.1f us" % (
        len(micro), statistics.median(micro), micro[len(micro) // 10], micro[len(micro) * 9 // 10], micro[-1]))


if __name__ == "__main__":
    main()
