#!/usr/bin/env python3
"""scripts/check-doc-names over small trees of its own: which back-quoted names it holds to the
tree, which it leaves alone, and that it fails for each missing one.

  tst_checkdocnames.py <path of check-doc-names>
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = None

SOURCES = {
    "app/main.cpp": "int main() { return EkThing().run(); }\n",
    "app/ekthing.h": "class EkThing { public: int run(); static const int EK_LIMIT = 3; };\n",
    "app/other.cpp": "void walk() {}\n",
    "app/shell/shellstartup.cpp": "",
    "app/shell/shellstartup.h": "",
    "qml/ekvo/views/MyPlanView.qml": "Item {}\n",
    "tests/app/tst_thing.cpp": "\n",
    "scripts/run": "#!/bin/sh\n",
    "cmake/Helpers.cmake": "function(ek_add_test)\nendfunction()\nadd_executable(ekvo-devserver)\n",
}


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**SOURCES, **files}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckDocNames(unittest.TestCase):
    # (back-quoted text, found in the tree)
    NAMES = [
        ("app/main.cpp", True), ("app/gone.cpp", False),
        ("main.cpp", True), ("gone.qml", False),
        ("app/shell/", True), ("app/nothere/", False), ("shell/", True),
        ("scripts/run --fresh", True), ("scripts/walk", False),
        ("views/MyPlanView", True), ("views/MyGoneView", False),
        ("shellstartup.*", True), ("app/shell/shellstartup.*", True), ("gonestartup.*", False),
        ("EkThing", True), ("EkGone", False),
        ("EkThing::run", True), ("EkThing::run()", True), ("EkThing::walk", False), ("EkThing.run", True),
        ("EK_LIMIT", True), ("EK_GONE_LIMIT", False), ("EKVO_GONE=1", False),
        ("ek_add_test(NAME sources...)", True), ("ek_gone_test", False),
        ("tst_thing", True), ("tst_gone", False),
        ("ekvo-devserver", True), ("ekvo-gone", False),
        ("ekthing", True), ("ekgone", False),
    ]
    # Back-quoted texts that are no names of the tree.
    NOT_NAMES = [
        "model/showwidget", "cipher/key", "群组", "\"circlecontroller\"", "substr(editdate, 1, 10) = ?",
        "QLabel", "Qt::PlainText", "QtKeychain", "<cache>/EK<time>.png", "~/Documents/x/config.ini",
        ".run/", "build/bin/bench_frame", "/v3/staticmap", "13800010001@1001", "123456",
        "--profile <folder>", "CCACHE_DISABLE=1", "XDG_RUNTIME_DIR", "{\"sent\": n}", "drop", "x11vnc", "fuzz/corpus/<target>/",
    ]

    def test_eachNameIsHeldToTheTree(self):
        text = "".join(f"- `{name}`\n" for name, _ in self.NAMES)
        status, output = run_check({"README.md": text})
        self.assertEqual(status, 1)
        for line, (name, found) in enumerate(self.NAMES, start=1):
            with self.subTest(name=name):
                self.assertEqual(f"README.md:{line}: `{name}`:" in output, not found, output)

    def test_otherTextsAreLeftAlone(self):
        text = "".join(f"- `{text}`\n" for text in self.NOT_NAMES)
        status, output = run_check({"README.md": text})
        self.assertEqual((status, output), (0, ""))

    def test_everyMissingNameIsReportedWithItsPlace(self):
        docs = {
            "README.md": "# Ekvo\n\nSee `EkThing` and `EkGone`.\n",
            "docs/testing.md": "Intro.\n\n`tst_gone` and\n`app/gone.cpp`.\n",
        }
        status, output = run_check(docs)
        self.assertEqual(status, 1)
        self.assertEqual(output.splitlines(), [
            "README.md:3: `EkGone`: no such name in the sources",
            "docs/testing.md:3: `tst_gone`: no such name in the sources",
            "docs/testing.md:4: `app/gone.cpp`: no such file or folder",
        ])

    def test_onlyTheDocsAreRead(self):
        # A name in a fenced block, or in another Markdown file, is no name of the docs; a name the
        # docs alone mention does not exist.
        docs = {
            "README.md": "```\nEkGone::run\n```\n",
            "tests/notes.md": "`EkGone` `EkNamedInDocs`\n",
            "docs/a.md": "`EkNamedInDocs`\n",
        }
        status, output = run_check(docs)
        self.assertEqual(status, 1)
        self.assertEqual(output, "docs/a.md:1: `EkNamedInDocs`: no such name in the sources\n")

    def test_aSpanMayRunOverALineEnd(self):
        status, output = run_check({"README.md": "Call `EkThing::walk(a,\n b)` now.\n"})
        self.assertEqual(status, 1)
        self.assertIn("README.md:1: `EkThing::walk(a, b)`", output)


if __name__ == "__main__":
    CHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
