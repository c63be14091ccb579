"""The Debian package as CPack builds it from this build: what it holds, that it is
built as Debian's policy asks (copyright, changelog, maintainer, manual pages,
description, hardening; lintian finds nothing to object to but what the overrides
explain for the ARM images), and that what it installs into a scratch root works
from there: the board runs its image, simboard-debug starts the session the packaged
tutorial begins with and GDB reads the installed sources, the debugger check finds
its image and scripts."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["SHOWCASE_BUILD"]
TOOLS = ["debug", "check-debugger", "with-board"]
MAN_PAGES = ["simboard"] + ["simboard-" + tool for tool in TOOLS]
DOC = "usr/share/doc/simboard"
CONTENTS = [  # (path, kind): f a file, x an executable, l a link to the target given
    ("usr/bin/simboard", "x"),
    *[("usr/bin/simboard-" + tool, "l ../share/simboard/tools/" + tool) for tool in TOOLS],
    ("usr/share/simboard/sieve.elf", "f"),
    ("usr/share/simboard/sieve-pie.elf", "f"),
    *[("usr/share/simboard/tools/" + tool, "x") for tool in TOOLS],
    ("usr/share/simboard/tools/gdb/checks.py", "f"),
    ("usr/share/simboard/tools/gdb/check_debugger.py", "f"),
    ("usr/share/simboard/tools/gdb/showcase.gdb", "f"),
    ("usr/share/simboard/tools/gdb/sources.py", "f"),
    ("usr/share/simboard/source/demo/sieve.c", "f"),
    ("usr/share/simboard/source/startup/crt0-pic.S", "f"),
    *[("usr/share/man/man1/%s.1.gz" % page, "f") for page in MAN_PAGES],
    (DOC + "/copyright", "f"),
    (DOC + "/changelog.gz", "f"),
    (DOC + "/README.md", "f"),
    (DOC + "/docs/tutorial.md", "f"),
    ("usr/share/lintian/overrides/simboard", "f"),
]


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **options)


def cached(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return re.search(r"^%s:\w+=(.*)$" % name, cache.read(), re.M).group(1)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        packaged = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", cls.scratch.name])
        assert packaged.returncode == 0, packaged.stdout + packaged.stderr
        debs = [name for name in os.listdir(cls.scratch.name) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.scratch.name, debs[0])
        cls.root = os.path.join(cls.scratch.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def installed(self, path):
        return os.path.join(self.root, path)

    def from_the_root(self, command, cwd):
        """command run with the scratch root's programs first in the PATH."""
        environment = dict(os.environ, PATH=self.installed("usr/bin") + os.pathsep + os.environ["PATH"])
        environment.pop("SIMBOARD", None)
        return run(command, cwd=cwd, env=environment)

    def test_holds_the_board_the_images_the_sources_the_tools_and_the_documents(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout
        print(listing)
        for path, kind in CONTENTS:
            with self.subTest(path=path):
                installed = self.installed(path)
                if kind.startswith("l "):
                    self.assertEqual(kind[2:], os.readlink(installed))
                else:
                    self.assertTrue(os.path.isfile(installed) and not os.path.islink(installed))
                    self.assertEqual(kind == "x", os.access(installed, os.X_OK))

    def test_control_names_the_maintainer_the_libraries_and_a_wrapped_description(self):
        control = run(["dpkg-deb", "--field", self.deb, "Package", "Maintainer", "Depends", "Recommends",
                       "Description"]).stdout
        self.assertIn("Package: simboard", control)
        self.assertIn("Maintainer: %s\n" % cached("SIMBOARD_MAINTAINER"), control)
        for library in ("libunicorn2", "libdw1", "libfmt9"):
            self.assertIn(library, control)
        self.assertIn("Recommends: gdb-multiarch", control)
        description = control[control.index("Description:"):].splitlines()
        self.assertGreater(len(description), 4)
        for line in description[1:]:
            self.assertRegex(line, r"^ \S", "each line of the long description indented once")
            self.assertLessEqual(len(line), 80, line)

    def test_the_changelog_and_the_manual_pages_are_compressed_without_name_or_time(self):
        for path in ["%s/changelog.gz" % DOC] + ["usr/share/man/man1/%s.1.gz" % page for page in MAN_PAGES]:
            with self.subTest(path=path), open(self.installed(path), "rb") as packed:
                header = packed.read(10)
                self.assertEqual(b"\x1f\x8b\x08", header[:3])
                self.assertEqual(0, header[3] & 0x08, "no file name")
                self.assertEqual(b"\0\0\0\0", header[4:8], "no time stamp")
                self.assertEqual(2, header[8], "compressed with -9")

    def test_the_changelog_is_in_debian_format_by_the_maintainer(self):
        with tempfile.NamedTemporaryFile("w", suffix=".changelog") as changelog:
            with gzip.open(self.installed(DOC + "/changelog.gz"), "rt") as packed:
                changelog.write(packed.read())
            changelog.flush()
            parsed = run(["dpkg-parsechangelog", "-l", changelog.name])
        self.assertEqual(0, parsed.returncode, parsed.stderr)
        version = run(["dpkg-deb", "--field", self.deb, "Version"]).stdout.strip()
        self.assertIn("Version: %s\n" % version, parsed.stdout)
        self.assertIn("Maintainer: %s\n" % cached("SIMBOARD_MAINTAINER"), parsed.stdout)

    def test_every_program_has_a_manual_page_that_man_renders_without_warnings(self):
        programs = sorted(os.listdir(self.installed("usr/bin")))
        self.assertEqual(sorted(MAN_PAGES), programs)
        for page in MAN_PAGES:
            with self.subTest(page=page):
                shown = run(["man", "--warnings", "-l", self.installed("usr/share/man/man1/%s.1.gz" % page)],
                            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
                self.assertEqual(0, shown.returncode, shown.stderr)
                self.assertEqual("", shown.stderr)
                self.assertRegex(shown.stdout, r"NAME\s+%s - " % re.escape(page))

    # A sanitizer build goes without the hardening flags (they get in each other's way).
    @unittest.skipIf(cached("SIMBOARD_SANITIZE"), "a sanitizer build is not hardened")
    def test_the_board_is_hardened(self):
        board = self.installed("usr/bin/simboard")
        headers = run(["readelf", "--wide", "--file-header", "--dynamic", "--segments", board]).stdout
        self.assertIn("DYN (Position-Independent Executable file)", headers)
        self.assertRegex(headers, r"\(FLAGS_1\)\s+Flags: NOW PIE")
        self.assertIn("GNU_RELRO", headers)
        imported = run(["nm", "--dynamic", "--undefined-only", board]).stdout
        self.assertIn("__stack_chk_fail", imported)
        self.assertRegex(imported, r"__\w+_chk@", "no fortified function")

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error_and_no_warning(self):
        checked = run(["lintian", "--pedantic", "--display-info", "--display-experimental", self.deb])
        print(checked.stdout)
        objections = [line for line in checked.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual([], objections)

    def test_the_images_keep_their_debugging_information(self):
        for image in ("sieve.elf", "sieve-pie.elf"):
            with self.subTest(image=image):
                with open(os.path.join(BUILD, image), "rb") as built, \
                     open(self.installed("usr/share/simboard/" + image), "rb") as packaged:
                    self.assertEqual(built.read(), packaged.read())

    def test_the_installed_board_runs_the_installed_image_from_another_directory(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            version = self.from_the_root(["simboard", "--version"], elsewhere)
            self.assertEqual(0, version.returncode, version.stderr)
            self.assertRegex(version.stdout, r"^simboard \d+\.\d+\.\d+ \(Unicorn [\d.]+\)\n$")
            image = self.installed("usr/share/simboard/sieve.elf")
            result = self.from_the_root(["simboard", "run", image, "--passes", "3"], elsewhere)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertRegex(result.stdout, r"\nmcount +int +3\n")

    def test_simboard_debug_starts_the_session_and_reads_the_installed_sources(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            result = self.from_the_root(["simboard-debug", "--", "-batch", "-ex", "cores", "-ex", "break func2",
                                         "-ex", "continue", "-ex", "info source", "-ex", "show-plot"], elsewhere)
            self.assertEqual(0, result.returncode, result.stdout + result.stderr)
            shown = result.stdout + result.stderr
            print(shown)
            self.assertIn("showcase commands: next-pass, show-plot, cores, board-reset, live-view", shown)
            self.assertRegex(shown, r"simboard: GDB server listening on 127\.0\.0\.1:\d+\n")
            self.assertIn("0x00020004 in _start ()", shown)
            self.assertRegex(shown, r"Thread 1\.2 \(core 1, secondary \(background\)")
            self.assertRegex(shown, r"Thread 1 hit Breakpoint 1, func2 \(\) at \S+/demo/sieve\.c:\d+\n\d+\t\s+autovar = ")
            self.assertIn("Located in %s\n" % self.installed("usr/share/simboard/source/demo/sieve.c"), shown)
            self.assertIn("0 passes completed, mcount 1: plot1 -14940, plot2 25000", shown)  # func2 runs after the plots
            self.assertNotIn("No such file", shown)

    def test_the_installed_check_finds_its_image_and_scripts(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            result = self.from_the_root(["simboard-check-debugger", "--quiet"], elsewhere)
            self.assertEqual(0, result.returncode, result.stdout[-2000:] + result.stderr)
            self.assertRegex(result.stdout, r"\n\d+ passed, 0 failed\n$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
