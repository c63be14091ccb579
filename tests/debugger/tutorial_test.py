"""docs/tutorial.md as a test: its console blocks, joined, are one session from
`make debug` to GDB's quit. The session is run for real (make debug in a terminal,
gdb-multiarch against simboard), each command typed at its prompt, and what the
terminal shows must be what the tutorial shows, line for line. Hexadecimal
addresses and the server's port may differ; everything else must match.

    python3 tests/debugger/tutorial_test.py            # check
    python3 tests/debugger/tutorial_test.py --update   # write what the session shows

--update keeps the commands and the prose and replaces every output line.
"""
import os
import re
import sys

from terminal import BUILD, ROOT, make_debug

TUTORIAL = os.path.join(ROOT, "docs", "tutorial.md")
SHOWN_ROOT = "~/showcase"  # where the tutorial's reader has cloned the project

BLOCK = re.compile(r"^```console\n(.*?)^```\n", re.M | re.S)
# A prompt and what is typed at it; '>' asks for the lines of a command such as
# `actions`.
INPUT = re.compile(r"^(\$ |\(gdb\) |>|.*\(y or n\) )(.*)$", re.M)


def blocks(text):
    return [match.group(1) for match in BLOCK.finditer(text)]


def inputs(transcript):
    """(prompt, typed) of every input line, in order."""
    return [(match.group(1), match.group(2)) for match in INPUT.finditer(transcript)]


def run_session(expected_inputs):
    """Types the inputs at their prompts; the whole transcript, shown as the
    tutorial shows it (the clone at SHOWN_ROOT, the build in build/)."""
    (first_prompt, first_command), rest = expected_inputs[0], expected_inputs[1:]
    assert first_prompt == "$ " and first_command == "make debug", "the tutorial starts with $ make debug"
    terminal = make_debug()
    terminal.shown = "$ make debug\n"
    try:
        for prompt, typed in rest:
            terminal.read_to_prompt(prompt if prompt in ("(gdb) ", ">") else "(y or n) ")
            if terminal.ended:
                break
            terminal.type(typed)
        terminal.read_until(lambda shown: False)  # to the end of make debug
    finally:
        terminal.close()
    build = os.path.relpath(BUILD, ROOT)
    shown = terminal.shown.replace(ROOT + "/", SHOWN_ROOT + "/")
    if build != "build":
        shown = shown.replace(build + "/", "build/")
    return "".join(line.rstrip() + "\n" for line in shown.splitlines())  # as an editor keeps them


def pattern(line):
    """A line of the tutorial as a regular expression: addresses and ports vary."""
    text = re.escape(line)
    text = re.sub(r"0x[0-9a-f]+", "0x[0-9a-f]+", text)
    return re.sub(r"127\\\.0\\\.0\\\.1:\d+", r"127\\.0\\.0\\.1:\\d+", text)


def differences(expected, shown):
    """The first line where the session differs from the tutorial, with context."""
    want = [line.rstrip() for line in expected.splitlines()]
    got = shown.splitlines()
    for number in range(max(len(want), len(got))):
        line_want = want[number] if number < len(want) else "<end of the tutorial>"
        line_got = got[number] if number < len(got) else "<end of the session>"
        if number >= len(want) or number >= len(got) or not re.fullmatch(pattern(line_want), line_got):
            context = "\n".join(got[max(0, number - 5):number + 3])
            return "line %d of the session:\n  tutorial: %r\n  session:  %r\naround it:\n%s" % (
                number + 1, line_want, line_got, context)
    return None


def split_like(shown, parts):
    """The session cut into as many blocks as the tutorial has, each starting where
    its first input was typed."""
    cuts = []
    search_from = 0
    for part in parts:
        prompt, typed = inputs(part)[0]
        line = prompt + typed + "\n"
        at = shown.index(line, search_from)
        cuts.append(at)
        search_from = at + len(line)
    cuts.append(len(shown))
    return [shown[cuts[i]:cuts[i + 1]] for i in range(len(parts))]


def main():
    with open(TUTORIAL) as source:
        text = source.read()
    parts = blocks(text)
    expected = "".join(parts)
    shown = run_session(inputs(expected))
    if "--update" in sys.argv[1:]:
        new = iter(split_like(shown, parts))
        with open(TUTORIAL, "w") as target:
            target.write(BLOCK.sub(lambda match: "```console\n%s```\n" % next(new), text))
        print("wrote %s" % TUTORIAL)
        return 0
    problem = differences(expected, shown)
    commands = len(inputs(expected))
    if problem:
        print("docs/tutorial.md and the session differ at %s" % problem)
        print("0 passed, 1 failed")
        return 1
    print("docs/tutorial.md: %d inputs and %d lines as the session shows them" % (commands, len(expected.splitlines())))
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
