"""The include check's own model of the order against clang-format: a run
the model vouches for is one clang-format leaves as it stands, on planted
files of every shape the order has (main header, <...> and "...", byte
order, repeats, spacing, trailing comments, headers without a main
header) and on a sample of the checkout's files.

Usage: sort_includes_test.py SOURCE_DIR
"""
import importlib.util
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
_spec = importlib.util.spec_from_file_location("sort_includes", os.path.join(SOURCE, "scripts", "sort-includes.py"))
sort_includes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sort_includes)


def clang_format(path, text):
    ranges = sort_includes.include_ranges(text.split("\n"))
    args = ["clang-format", "--style=file:" + os.path.join(SOURCE, ".clang-format"), f"--assume-filename={path}"]
    args += [f"--lines={a}:{b}" for a, b in ranges]
    return subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout


def vouched(path, text):
    lines = text.split("\n")
    return sort_includes.in_order(path, lines, sort_includes.include_ranges(lines))


# (file name, include lines, whether the model vouches for them)
CASES = [
    ("src/a/thing.cpp", ['#include "a/thing.h"', "", "#include <vector>", "", '#include "b/other.h"'], True),
    ("src/a/thing.cpp", ['#include "a/thing.h"', "#include <map>", "#include <vector>", '#include "b/x.h"'], True),
    ("tests/a/thing_test.cpp", ['#include "a/thing.h"', "", "#include <gtest/gtest.h>"], True),
    ("src/a/thing.cpp", ["#include <vector>", '#include "a/thing.h"'], False),
    ("src/a/thing.cpp", ['#include "b/x.h"', '#include "a/thing.h"'], False),
    ("src/a/thing.cpp", ["#include <vector>", "#include <map>"], False),
    ("src/a/thing.cpp", ['#include "B.h"', '#include "a.h"'], True),
    ("src/a/thing.cpp", ['#include "a.h"', '#include "B.h"'], False),
    ("src/a/thing.cpp", ['#include "a.h"', '#include "a.h"'], False),
    ("src/a/thing.cpp", ['#include  "a.h"'], False),
    ("src/a/thing.cpp", ['#include "a.h" // why'], False),
    ("src/a/thing.cpp", ['#include "a.h"  // why', '#include "b.h"'], True),
    ("src/a/thing.h", ["#include <cstdint>", "", '#include "a/thing_parts.h"'], True),
    ("src/a/thing.h", ['#include "z.h"', '#include "a/thing.h"'], False),
    ("src/a/thing.inc", ['#include "b.h"', "#include <a>"], False),
    ("src/a/thing.cpp", ["#include <vector>", "", '#include "a/thing.h"'], True),
    ("src/a/thing.cpp", ['#include "x/thing.h"', '#include "a/z.h"'], True),
]


class SortIncludes(unittest.TestCase):
    def test_the_model_vouches_only_for_what_clang_format_keeps(self):
        for name, includes, expected in CASES:
            text = "// top\n" + "\n".join(includes) + "\n\nint x;\n"
            with self.subTest(name=name, includes=includes):
                self.assertEqual(vouched(name, text), expected)
                if expected:
                    self.assertEqual(clang_format(name, text), text)
                else:
                    # Each case the model leaves to clang-format is one it changes.
                    self.assertNotEqual(clang_format(name, text), text)

    def test_files_of_the_checkout_it_vouches_for_stand_as_clang_format_sorts_them(self):
        paths = list(sort_includes.files([os.path.join(SOURCE, r) for r in sort_includes.ROOTS]))
        for path in paths[::40]:
            with open(path, errors="surrogateescape") as fh:
                text = fh.read()
            if vouched(path, text):
                with self.subTest(path=path):
                    self.assertEqual(clang_format(path, text), text)


if __name__ == "__main__":
    unittest.main()
