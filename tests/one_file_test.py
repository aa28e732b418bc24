#!/usr/bin/env python3
"""one_file_test.py - scripts/one_file.py on small fixture trees: what it joins, and each refusal.

A fixture is a tree of a few files, the base one below with one change per case: what the
generator must make of it (the one file compiles and runs, where a C++ compiler is found), or
the refusal it must give, naming the file and line. Run as
  python3 tests/one_file_test.py [-v]
Cost: under a second, and a compile of a few lines per joined case.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "one_file.py"

BASE = {
    "CMakeLists.txt": "project(zelk-80 VERSION 9.8.7 LANGUAGES CXX)\n",
    "src/sources.txt": "# fixture\nlow/one.cpp\nposix: low/two_posix.cpp\nwindows: low/two_windows.cpp\n",
    "src/low/one.hpp": "// one.hpp - the first part.\n#pragma once\n\nnamespace zelk {\nint one();\nint two();\n}\n",
    "src/low/one.cpp": (
        "// one.cpp - the first part, written out.\n"
        '#include "low/one.hpp"\n'
        "\n"
        "namespace zelk {\n"
        "namespace first {\n"
        "namespace {\n"
        "int helper() { return 1; }\n"
        "} // namespace\n"
        "} // namespace first\n"
        "\n"
        "int one() { return first::helper(); }\n"
        "} // namespace zelk\n"
    ),
    "src/low/two_posix.cpp": '#include "low/one.hpp"\n\nnamespace zelk {\nint two() { return 2; }\n}\n',
    "src/low/two_windows.cpp": '#include "low/one.hpp"\n\nnamespace zelk {\nint two() { return 3; }\n}\n',
    "src/main.cpp": (
        "// main.cpp - main.\n"
        '#include "low/one.hpp"\n'
        "\n"
        "int main() { return zelk::one() + zelk::two() == 3 ? 0 : 1; }\n"
    ),
}

ONE_CPP = "src/low/one.cpp"


def with_one(text):
    """The base tree's one.cpp with `text` put in namespace zelk, before one()."""
    return BASE[ONE_CPP].replace("int one()", text + "\nint one()")


# name: (changes to the base tree, None for a file taken out; what the output or the refusal must hold)
JOINED = {
    "the base tree": ({}, []),
    "an include without a space": ({ONE_CPP: BASE[ONE_CPP].replace('#include "low/one.hpp"', '#  include"low/one.hpp"')}, []),
    "a #pragma once header reached only through a shared header, inside a namespace": ({
        "src/low/shared.hpp": '// shared.hpp - code included into a namespace.\n#include "low/deep.hpp"\ninline int shared() { return deep(); }\n',
        "src/low/deep.hpp": "// deep.hpp - a header of its own.\n#pragma once\ninline int deep() { return 0; }\n",
        ONE_CPP: BASE[ONE_CPP].replace("namespace {\n", 'namespace {\n#include "low/shared.hpp"\n')
                              .replace("return 1;", "return 1 + shared();"),
    }, ["// ---- src/low/deep.hpp ----"]),
    "a system header": ({"src/low/one.hpp": BASE["src/low/one.hpp"].replace("#pragma once\n", "#pragma once\n#include <cstddef>\n")},
                        ["#include <cstddef>"]),
    "a macro guarded by #ifndef": ({ONE_CPP: "#ifndef ZELK_FIXTURE\n#define ZELK_FIXTURE\n#endif\n" + BASE[ONE_CPP]}, []),
    "a macro undefined at the end": ({ONE_CPP: "#define ZELK_FIXTURE 1\n" + BASE[ONE_CPP] + "#undef ZELK_FIXTURE\n"}, []),
    "using and static inside a function and a class": ({ONE_CPP: with_one(
        "struct Local {\n    static int count() { using T = int; return T{0}; }\n};\n")}, []),
}

REFUSED = {
    "a project header by <...>": (
        {ONE_CPP: BASE[ONE_CPP].replace('"low/one.hpp"', "<low/one.hpp>")},
        'src/low/one.cpp:2: includes the project\'s low/one.hpp as <...>: include it as "..."'),
    "an #include of a macro": (
        {ONE_CPP: "#define ONE \"low/one.hpp\"\n#include ONE\n#undef ONE\n" + BASE[ONE_CPP]},
        'src/low/one.cpp:2: an #include that names no file by "..." or <...>: #include ONE'),
    "an #include of no file": (
        {ONE_CPP: BASE[ONE_CPP].replace("low/one.hpp", "low/none.hpp")},
        "src/low/one.cpp:2: includes low/none.hpp, which is not under src/"),
    "an extra #endif": (
        {ONE_CPP: BASE[ONE_CPP] + "#endif\n"},
        "src/low/one.cpp:13: an #endif without an #if of its own file"),
    "an #if left open": (
        {ONE_CPP: "#if 1\n" + BASE[ONE_CPP]},
        "src/low/one.cpp:1: an #if that its own file does not close"),
    "an anonymous namespace directly in zelk": (
        {ONE_CPP: with_one("namespace {\nint other() { return 0; }\n}\n")},
        "src/low/one.cpp:11: an anonymous namespace in zelk, which other files open too"),
    "an anonymous namespace in the global namespace": (
        {ONE_CPP: "namespace {\nint other() { return 0; }\n}\n" + BASE[ONE_CPP]},
        "src/low/one.cpp:1: an anonymous namespace in the global namespace, which other files open too"),
    "a using declaration in zelk": (
        {ONE_CPP: with_one("using u64 = unsigned long long;\n")},
        "src/low/one.cpp:11: `using` in zelk, which other files open too"),
    "a using directive in a namespace another file opens": (
        {ONE_CPP: BASE[ONE_CPP].replace("namespace zelk {\nnamespace first {", "namespace zelk {\nusing namespace std;\nnamespace first {")},
        "src/low/one.cpp:5: `using` in zelk, which other files open too"),
    "a static function in zelk": (
        {ONE_CPP: with_one("static int other() { return 0; }\n")},
        "src/low/one.cpp:11: `static` in zelk, which other files open too"),
    "an anonymous namespace in a namespace two files open": (
        {ONE_CPP: BASE[ONE_CPP],
         "src/low/two_posix.cpp": BASE["src/low/two_posix.cpp"].replace("int two()", "namespace first {}\nint two()")},
        "src/low/one.cpp:6: an anonymous namespace in zelk::first, which other files open too"),
    "a macro left defined": (
        {ONE_CPP: "#define ZELK_FIXTURE 1\n" + BASE[ONE_CPP]},
        "src/low/one.cpp:1: defines ZELK_FIXTURE and leaves it defined"),
    "a source that the list leaves out": (
        {"src/low/three.cpp": "namespace zelk::third {}\n"},
        "sources that src/sources.txt does not list, so CMake would not build them: src/low/three.cpp"),
    "a listed source that is missing": (
        {"src/low/two_windows.cpp": None},
        "src/sources.txt:4: low/two_windows.cpp is not a .cpp file under src/"),
    "a source listed twice": (
        {"src/sources.txt": BASE["src/sources.txt"] + "low/one.cpp\n"},
        "src/sources.txt:5: low/one.cpp is listed twice"),
    "a line of the list with an unknown system": (
        {"src/sources.txt": BASE["src/sources.txt"].replace("posix:", "macos:")},
        'src/sources.txt:3: neither a path nor "posix: path" or "windows: path": macos: low/two_posix.cpp'),
    "main.cpp in the list": (
        {"src/sources.txt": BASE["src/sources.txt"] + "main.cpp\n"},
        "src/sources.txt lists main.cpp"),
    "no list of sources": (
        {"src/sources.txt": None},
        "src/sources.txt is missing"),
    "a #pragma once header first reached inside an #if": (
        {"src/low/one.hpp": BASE["src/low/one.hpp"] + '#if 1\n#include "low/deep.hpp"\n#endif\n',
         "src/low/deep.hpp": "#pragma once\n"},
        "src/low/deep.hpp is first included inside an #if"),
    "no main": (
        {"src/main.cpp": BASE["src/main.cpp"].replace("int main()", "int start()")},
        "src/main.cpp defines no `int main(`"),
}


def make_tree(root, changes):
    files = dict(BASE)
    files.update(changes)
    for rel, text in files.items():
        if text is None:
            continue
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def generate(root):
    return subprocess.run([sys.executable, str(GENERATOR), "--root", str(root), "--output", str(root / "out.cpp")],
                          capture_output=True, text=True)


class Generator(unittest.TestCase):
    def test_joins(self):
        compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
        for name, (changes, expected) in JOINED.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                make_tree(root, changes)
                done = generate(root)
                self.assertEqual(done.returncode, 0, done.stderr)
                text = (root / "out.cpp").read_text()
                self.assertNotRegex(text, r'(?m)^\s*#\s*include\s*"', "a project include is left")
                for wanted in expected:
                    self.assertTrue(wanted in text, f"not in the output: {wanted}")
                    self.assertLess(text.index(wanted), text.index("// ---- src/low/one.cpp ----"),
                                    "a #pragma once header is not before the sources")
                # 32-bit systems read _FILE_OFFSET_BITS in their first system header.
                before, offsets, _ = text.partition("\n#define _FILE_OFFSET_BITS 64\n")
                self.assertTrue(offsets, "no 64-bit file offsets")
                first = re.search(r"(?m)^\s*#\s*include\b.*$", before)
                self.assertIsNone(first, "an #include before the 64-bit file offsets")
                # The head says where main is and where each part starts.
                lines = text.splitlines()
                main_line = int(text.split("main is at line ")[1].split(":")[0])
                self.assertTrue(lines[main_line - 1].startswith("int main()"), lines[main_line - 1])
                for row in (line for line in lines if line.startswith("//   ") and "low/one.cpp:" in line):
                    start = int(row.split()[1])
                    self.assertEqual(lines[start - 1], "// ---- src/low/one.cpp ----")
                for guarded in ("#if !defined(_WIN32)\n// ---- src/low/two_posix.cpp ----",
                                "#if defined(_WIN32)\n// ---- src/low/two_windows.cpp ----"):
                    self.assertTrue(guarded in text, f"not in the output: {guarded}")
                if compiler:
                    program = root / "program"
                    built = subprocess.run([compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", str(root / "out.cpp"),
                                            "-o", str(program)], capture_output=True, text=True)
                    self.assertEqual(built.returncode, 0, built.stderr)
                    self.assertEqual(subprocess.run([str(program)]).returncode, 0)

    def test_refuses(self):
        for name, (changes, message) in REFUSED.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                make_tree(root, changes)
                done = generate(root)
                self.assertNotEqual(done.returncode, 0, f"joined {name}")
                self.assertIn(message, done.stderr)
                self.assertFalse((root / "out.cpp").exists(), "a refused tree still gave an output")


if __name__ == "__main__":
    unittest.main()
