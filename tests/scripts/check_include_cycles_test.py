#!/usr/bin/python3
"""The include-cycle check on small trees made for it: each kind of cycle it
must find, the includes it must let pass, and a known include that no longer
closes a cycle."""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-include-cycles")
loader = importlib.machinery.SourceFileLoader("check_include_cycles", SCRIPT)
spec = importlib.util.spec_from_loader(loader.name, loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)


def tree(files):
    """A temporary tree of files: path -> the product paths it includes."""
    root = tempfile.TemporaryDirectory()
    for path, includes in files.items():
        full = os.path.join(root.name, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#pragma once\n#include <string>\n")
            f.writelines(f'#include "{i}"\n' for i in includes)
    return root


class IncludeCycles(unittest.TestCase):
    def found(self, files):
        with tree(files) as root:
            return sorted((level, members) for level, members, _ in check_cycles(root))

    def test_each_level_finds_its_cycles_and_only_those(self):
        cases = [
            ("two headers", {"common/A.h": ["common/B.h"], "common/B.h": ["common/A.h"]},
             [("file", ["common/A.h", "common/B.h"]), ("unit", ["common/A", "common/B"])]),
            ("units through their .cpp files",
             {"common/A.h": [], "common/A.cpp": ["common/B.h"], "common/B.h": [], "common/B.cpp": ["common/A.h"]},
             [("unit", ["common/A", "common/B"])]),
            ("a .cpp named after its header's class",
             {"common/Store.h": [], "common/StoreSave.cpp": ["common/View.h"], "common/View.h": ["common/Store.h"]},
             [("unit", ["common/Store", "common/View"])]),
            ("folders round a ring",
             {"platform/a/X.h": ["platform/b/Y.h"], "platform/b/Y.h": [], "platform/b/Y.cpp": ["platform/c/Z.h"],
              "platform/c/Z.h": [], "platform/c/Z.cpp": ["platform/a/W.h"], "platform/a/W.h": []},
             [("folder", ["platform/a", "platform/b", "platform/c"])]),
            ("a program's parts use its ground",
             {"Ledgerwell/Shell.cpp": ["Ledgerwell/store/Part.h"], "Ledgerwell/Services.h": [],
              "Ledgerwell/store/Part.h": [], "Ledgerwell/store/Part.cpp": ["Ledgerwell/Services.h"]}, []),
            ("includes outside the product folders",
             {"common/A.h": ["tests/T.h"], "tests/T.h": ["common/A.h"]}, []),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.found(files), expected)

    def test_a_known_include_passes_while_it_closes_a_cycle_and_fails_once_it_does_not(self):
        files = {"Rowan_Panel/App.h": [], "Rowan_Panel/App.cpp": ["Rowan_Panel/Dlg.h"],
                 "Rowan_Panel/Dlg.h": [], "Rowan_Panel/Dlg.cpp": ["Rowan_Panel/App.h"]}
        known = [("unit", "Rowan_Panel/Dlg", "Rowan_Panel/App")]
        with tree(files) as root:
            self.assertEqual(run(root, known), 0)
            os.remove(os.path.join(root, "Rowan_Panel/App.cpp"))
            self.assertEqual(run(root, known), 1)
            self.assertEqual(run(root, []), 0)


def check_cycles(root):
    for level, graph in check.levels(root):
        for members in check.strong_parts(graph):
            yield level, members, None


def run(root, known):
    saved = check.KNOWN
    check.KNOWN = known
    try:
        with open(os.devnull, "w") as quiet:
            stdout, sys.stdout = sys.stdout, quiet
            try:
                return check.main([root])
            finally:
                sys.stdout = stdout
    finally:
        check.KNOWN = saved


if __name__ == "__main__":
    unittest.main()
