"""What the counted trials share: the board served with both cores on a free port,
and the command line TRIAL [N] [--simboard PATH] [--image ELF] [--deterministic]."""
import argparse
import os
import subprocess
import sys

from chaos_session import TOOLS


def serve(args, *options):
    """`simboard serve --secondary` with options on a free port, the cores free-running
    unless the options or --deterministic on the command line ask for turns: the
    process and the address it listens on."""
    tool = os.path.basename(sys.argv[0])
    for kind, path in (("board", args.simboard), ("image", args.image)):
        if not os.path.isfile(path):
            sys.exit("%s: no %s at %s (run 'make build', or name one)" % (tool, kind, path))
    options = list(options)
    if "--deterministic" not in options:
        options.append("--deterministic" if args.deterministic else "--free-running")
    server = subprocess.Popen([args.simboard, "serve", args.image, "--port", "0", "--secondary"] + options,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = server.stdout.readline()
    if not line:
        sys.exit("%s: the board did not start (simboard serve %s says why)" % (tool, args.image))
    return server, line.split()[-1]


def run_trials(description, trials, seeded=False):
    """Runs the trial the command line names, trials[name] = (function, default
    count), and exits 0 when it passed, 1 when not."""
    parser = argparse.ArgumentParser(description=description.split("\n\n")[0])
    root = os.path.dirname(TOOLS)
    parser.add_argument("trial", choices=sorted(trials))
    parser.add_argument("count", type=int, nargs="?")
    parser.add_argument("--simboard", default=os.environ.get("SIMBOARD", os.path.join(root, "build", "simboard")))
    parser.add_argument("--image", default=os.path.join(root, "build", "sieve.elf"))
    parser.add_argument("--deterministic", action="store_true",
                        help="the cores in turns (as `simboard serve` runs them), not free-running")
    if seeded:
        parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    function, default = trials[args.trial]
    sys.exit(0 if function(args, args.count or default) else 1)
