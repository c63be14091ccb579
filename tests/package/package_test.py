"""The Debian package as CPack builds it from this build: what it holds, and that
what it installs works from any directory (its board runs its image, its debugger
check finds the image and the GDB scripts where they are installed)."""
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["SHOWCASE_BUILD"]
CONTENTS = [  # (path, kind): f a file, x an executable, l a link to the target given
    ("usr/bin/simboard", "x"),
    ("usr/bin/simboard-check-debugger", "l ../share/simboard/tools/check-debugger"),
    ("usr/bin/simboard-with-board", "l ../share/simboard/tools/with-board"),
    ("usr/share/simboard/sieve.elf", "f"),
    ("usr/share/simboard/sieve-pie.elf", "f"),
    ("usr/share/simboard/tools/check-debugger", "x"),
    ("usr/share/simboard/tools/with-board", "x"),
    ("usr/share/simboard/tools/gdb/checks.py", "f"),
    ("usr/share/simboard/tools/gdb/check_debugger.py", "f"),
    ("usr/share/simboard/tools/gdb/showcase.gdb", "f"),
    ("usr/share/man/man1/simboard.1.gz", "f"),
    ("usr/share/doc/simboard/README.md", "f"),
]


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **options)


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

    def test_holds_the_board_the_images_the_tools_and_the_man_page(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout
        print(listing)
        for path, kind in CONTENTS:
            with self.subTest(path=path):
                installed = os.path.join(self.root, path)
                if kind.startswith("l "):
                    self.assertEqual(kind[2:], os.readlink(installed))
                else:
                    self.assertTrue(os.path.isfile(installed) and not os.path.islink(installed))
                    self.assertEqual(kind == "x", os.access(installed, os.X_OK))

    def test_control_names_the_package_and_its_libraries(self):
        control = run(["dpkg-deb", "--field", self.deb, "Package", "Depends", "Recommends"]).stdout
        self.assertIn("Package: simboard", control)
        for library in ("libunicorn2", "libdw1", "libfmt9"):
            self.assertIn(library, control)
        self.assertIn("Recommends: gdb-multiarch", control)

    def test_the_images_keep_their_debugging_information(self):
        for image in ("sieve.elf", "sieve-pie.elf"):
            with self.subTest(image=image):
                with open(os.path.join(BUILD, image), "rb") as built, \
                     open(os.path.join(self.root, "usr/share/simboard", image), "rb") as packaged:
                    self.assertEqual(built.read(), packaged.read())

    def test_the_installed_board_runs_the_installed_image_from_another_directory(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            image = os.path.join(self.root, "usr/share/simboard/sieve.elf")
            result = run([os.path.join(self.root, "usr/bin/simboard"), "run", image, "--passes", "3"],
                         cwd=elsewhere)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertRegex(result.stdout, r"\nmcount +int +3\n")

    def test_the_installed_check_finds_its_image_and_scripts(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            bin_dir = os.path.join(self.root, "usr/bin")
            environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
            environment.pop("SIMBOARD", None)
            result = run(["simboard-check-debugger", "--quiet"], cwd=elsewhere, env=environment)
            self.assertEqual(0, result.returncode, result.stdout[-2000:] + result.stderr)
            self.assertRegex(result.stdout, r"\n\d+ passed, 0 failed\n$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
