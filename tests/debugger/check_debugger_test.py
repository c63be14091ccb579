"""tools/check-debugger as CI uses it: --quiet prints the table and the count alone,
--junit writes them as valid JUnit XML with one name per test case, a step that sees
no stop fails its item within the time bound, an unreachable target is one line and
a failed case "connect", and a second run against a board the first left running
starts again from the entry point."""
import collections
import os
import socket
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "tools", "check-debugger")
IMAGE = os.environ["SHOWCASE_IMAGE"]
SIMBOARD = os.environ["SIMBOARD"]


def check(*options):
    return subprocess.run([CHECK, "--image", IMAGE, "--quiet", *options],
                          capture_output=True, text=True, timeout=240)


def table_only(test, stdout, title):
    """stdout is a blank line, the title, a rule, one row per item, the count."""
    lines = stdout.splitlines()
    test.assertEqual(["", title], lines[:2])
    test.assertRegex(lines[2], r"^-+$")
    for row in lines[3:-1]:
        test.assertRegex(row, r"^\S.*  (passed|FAILED  .*)$|^stopped before the end: ")
    test.assertRegex(lines[-1], r"^\d+ passed, \d+ failed$")
    return lines[3:-1]


def junit_cases(test, path):
    """The test cases of a JUnit file that xmllint finds well-formed, as
    (classname, name, failure message or None)."""
    linted = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    test.assertEqual(0, linted.returncode, linted.stderr)
    return [(case.get("classname"), case.get("name"),
             case.find("failure").get("message") if case.find("failure") is not None else None)
            for case in ET.parse(path).getroot().iter("testcase")]


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class CheckDebugger(unittest.TestCase):
    def test_a_check_that_cannot_start_is_one_line_and_a_failed_case(self):
        address = "127.0.0.1:%d" % closed_port()
        rows = [  # (options, the failed case, its reason)
            (["--remote", address], "connect", "cannot connect to %s: " % address),
            (["--image", "/no/such <image>"], "start", "no image at /no/such <image> "),
        ]
        for options, name, reason in rows:
            with self.subTest(case=name), tempfile.TemporaryDirectory() as scratch:
                junit = os.path.join(scratch, "check.xml")
                result = subprocess.run([CHECK, "--quiet", "--junit", junit, *options],
                                        capture_output=True, text=True, timeout=240)
                self.assertEqual(2, result.returncode)
                shown = [line for line in (result.stdout + result.stderr).splitlines() if line]
                self.assertEqual(1, len(shown), shown)
                self.assertTrue(shown[0].startswith("check-debugger: " + reason), shown[0])
                cases = junit_cases(self, junit)
                self.assertEqual([("check-debugger", name)], [case[:2] for case in cases])
                self.assertTrue(cases[0][2].startswith(reason), cases[0][2])

    def test_a_step_without_a_stop_fails_its_item_and_ends_the_check(self):
        with tempfile.TemporaryDirectory() as scratch:
            junit = os.path.join(scratch, "check.xml")
            result = check("--script", os.path.join(ROOT, "tests", "debugger", "never_stops.py"),
                           "--step-seconds", "2", "--junit", junit)
            self.assertEqual(1, result.returncode, result.stderr)
            rows = table_only(self, result.stdout, "never stops")
            self.assertRegex(rows[0], r"^stops in main +passed$")
            self.assertRegex(rows[1], r"^stops in func0 +FAILED  no stop within 2 s of 'continue'$")
            self.assertEqual("stopped before the end: no stop within 2 s of 'continue'", rows[2])
            self.assertEqual("1 passed, 1 failed", result.stdout.splitlines()[-1])

            suite = ET.parse(junit).getroot().find("testsuite")
            self.assertEqual(("never stops", "2", "1"),
                             (suite.get("name"), suite.get("tests"), suite.get("failures")))
            cases = suite.findall("testcase")
            self.assertEqual(["stops in main", "stops in func0"], [case.get("name") for case in cases])
            self.assertIsNone(cases[0].find("failure"))
            self.assertEqual("no stop within 2 s of 'continue'", cases[1].find("failure").get("message"))

    def test_a_second_run_against_the_same_board_starts_from_the_entry(self):
        server = subprocess.Popen([SIMBOARD, "serve", IMAGE, "--port", "0"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            address = server.stdout.readline().split()[-1]
            for run in (1, 2):
                with self.subTest(run=run), tempfile.TemporaryDirectory() as scratch:
                    junit = os.path.join(scratch, "check.xml")
                    result = check("--remote", address, "--junit", junit)
                    self.assertEqual(0, result.returncode, result.stdout[-2000:])
                    rows = table_only(self, result.stdout, "debugger check")
                    self.assertTrue(rows and all(row.endswith("  passed") for row in rows))
                    cases = junit_cases(self, junit)
                    self.assertEqual(len(rows), len(cases))
                    repeated = [key for key, count in collections.Counter(case[:2] for case in cases).items()
                                if count > 1]
                    self.assertEqual([], repeated)
        finally:
            server.kill()
            server.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
