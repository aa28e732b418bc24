#!/usr/bin/env python3
"""one_file_test.py - scripts/one_file.py on small fixture trees: what it joins, and each refusal.

A fixture is a tree of a few files, the base one below with one change per case. A tree that the
generator must join is joined, and both its one file and its separate build (each source compiled
by itself, as CMake does) are compiled and run, where a C++ compiler is found: the fixture's main
returns 0 only where the program is the one its sources mean, so a one file that the compiler
reads otherwise than the sources fails the row. A tree that the one file would turn into another
program must be refused, naming the file and the line. Run as
  python3 tests/one_file_test.py [-v]
Cost: a second or two of generator runs, and compiles of a few lines for each joined case, four at
a time.
"""

import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "one_file.py"
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
# -Wcomment warns of a // comment continued onto the next line, which rows below do on purpose.
FLAGS = ["-std=c++17", "-Wall", "-Wextra", "-Werror", "-Wno-comment"]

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
    # Reached only by a line that the compiler does not take as an #include: it would stop the compile.
    "src/low/wrong.hpp": '#error "included from a comment or a string"\n',
}

ONE_CPP = "src/low/one.cpp"
TWO_CPP = "src/low/two_posix.cpp"
ONE = BASE[ONE_CPP]


def with_one(text):
    """The base tree's one.cpp with `text` put in namespace zelk, before one()."""
    return ONE.replace("int one()", text + "\nint one()")


def one_returns(expression, top=""):
    """one.cpp, after `top`, with one() returning 1 when expression holds (and 0, which fails main, when not)."""
    return top + ONE.replace("int one() { return first::helper(); }",
                             "int one() { return " + expression + " ? first::helper() : 0; }")


SAME = "bool same(const char* a, const char* b)\n{\n    while (*a != 0 && *a == *b) {\n        ++a;\n        ++b;\n    }\n" \
       "    return *a == *b;\n}\n"


def text_is(literal, expected):
    """one.cpp with one() true only when the literal (written in the file) reads as the expected text."""
    return one_returns("first::same(" + literal + ", " + expected + ")").replace("} // namespace\n", "} // namespace\n" + SAME, 1)


def joined(changes, present=(), absent=(), once=()):
    return {"changes": changes, "present": present, "absent": absent, "once": once}


EVERY_DIRECTIVE = ['#include "low/wrong.hpp"', "#include <cstdio>", '#include "low/one.hpp"', "#pragma once",
                   "#if 0", "#ifdef ZELK_FIXTURE", "#ifndef ZELK_FIXTURE", "#elif 1", "#else", "#endif",
                   "#define ZELK_FIXTURE 1", "#undef ZELK_FIXTURE", '#error "stop"', "{", "}"]
EVERY_LINE = "\n".join(EVERY_DIRECTIVE)
EVERY_IN_ONE = (
    "/* Each directive, as text:\n" + EVERY_LINE + "\n*/\n"
    "// and continued on: \\\n" + EVERY_DIRECTIVE[0] + "\n"
)
EVERY_ESCAPED = '"\\n' + EVERY_LINE.replace('"', '\\"').replace("\n", "\\n") + '\\n\\\\\\n#endif\\n"'

# name: joined(changes to the base tree (None takes a file out), texts the output must hold, must not hold,
# must hold once)
JOINED = {
    "the base tree": joined({}),
    "an include without a space": joined({ONE_CPP: ONE.replace('#include "low/one.hpp"', '#  include"low/one.hpp"')}),
    "a system header": joined({"src/low/one.hpp": BASE["src/low/one.hpp"].replace("#pragma once\n", "#pragma once\n#include <cstddef>\n")},
                              present=["#include <cstddef>"]),
    "an include with a comment after it": joined({ONE_CPP: ONE.replace('#include "low/one.hpp"',
                                                                       '#include "low/one.hpp" /* why */ // and why')}),
    "a #pragma once header included at the top, then through a shared header inside a namespace": joined({
        "src/low/shared.hpp": '// shared.hpp - code included into a namespace.\n#include "low/deep.hpp"\ninline int shared() { return deep(); }\n',
        "src/low/deep.hpp": "// deep.hpp - a header of its own.\n#pragma once\ninline int deep() { return 0; }\n",
        ONE_CPP: ONE.replace('#include "low/one.hpp"\n', '#include "low/one.hpp"\n#include "low/deep.hpp"\n')
                    .replace("namespace {\n", 'namespace {\n#include "low/shared.hpp"\n')
                    .replace("return 1;", "return 1 + shared();"),
    }, present=["// ---- src/low/deep.hpp ----"]),
    "a header with an include guard instead of #pragma once, in two sources": joined({
        "src/low/guarded.hpp": "#ifndef ZELK_GUARDED_HPP\n#define ZELK_GUARDED_HPP\nnamespace zelk {\ninline int three() { return 3; }\n}\n#endif\n",
        ONE_CPP: one_returns("three() == 3", '#include "low/guarded.hpp"\n'),
        TWO_CPP: '#include "low/guarded.hpp"\n' + BASE[TWO_CPP].replace("return 2", "return three() - 1"),
    }, once=["// ---- src/low/guarded.hpp ----"]),
    "one header named two ways, through .. and from src/": joined({
        TWO_CPP: '#include "../src/low/one.hpp"\n#include "../low/one.hpp"\n' + BASE[TWO_CPP],
    }, once=["// ---- src/low/one.hpp ----"]),
    "a header beside its source, named as one at the top of src/": joined({
        "src/sources.txt": BASE["src/sources.txt"] + "trick/probe.cpp\n",
        "src/compat.hpp": "#pragma once\nnamespace zelk {\ninline int top_value() { return 1; }\n}\n",
        "src/trick/compat.hpp": "#pragma once\nnamespace zelk {\ninline int beside_value() { return 2; }\n}\n",
        "src/trick/probe.hpp": "#pragma once\nnamespace zelk {\nint probe();\n}\n",
        "src/trick/probe.cpp": '#include "trick/probe.hpp"\n#include "compat.hpp"\nnamespace zelk {\nint probe() { return beside_value(); }\n}\n',
        "src/main.cpp": BASE["src/main.cpp"].replace('#include "low/one.hpp"\n', '#include "low/one.hpp"\n#include "compat.hpp"\n#include "trick/probe.hpp"\n')
                                            .replace("== 3 ?", "== 3 && zelk::probe() == 2 && zelk::top_value() == 1 ?"),
    }, present=["// ---- src/trick/compat.hpp ----", "// ---- src/compat.hpp ----"]),
    "a header that only a windows: source includes": joined({
        "src/low/win.hpp": "#pragma once\n#include <windows.h>\n",
        "src/low/two_windows.cpp": '#include "low/win.hpp"\n' + BASE["src/low/two_windows.cpp"],
    }, present=["#if defined(_WIN32)\n// ---- src/low/win.hpp ----"]),
    "a macro guarded by #ifndef": joined({ONE_CPP: "#ifndef ZELK_FIXTURE\n#define ZELK_FIXTURE\n#endif\n" + ONE}),
    "a macro undefined at the end": joined({ONE_CPP: "#define ZELK_FIXTURE 1\n" + ONE + "#undef ZELK_FIXTURE\n"}),
    "a macro that a header defines, used by a source that includes it": joined({
        "src/low/flag.hpp": "#pragma once\n#ifndef ZELK_FLAG\n#define ZELK_FLAG 1\n#endif\n",
        TWO_CPP: '#include "low/flag.hpp"\n' + BASE[TWO_CPP].replace("return 2", "return ZELK_FLAG + 1"),
    }),
    "using and static inside a function and a class": joined({ONE_CPP: ONE.replace(
        "} // namespace first", "struct Local {\n    static int count() { using T = int; return T{0}; }\n};\n} // namespace first")}),
    "a header's guard: an #if whose every branch is an #error": joined({
        "src/low/one.hpp": BASE["src/low/one.hpp"] + '#if defined(ZELK_NEVER)\n#error "never"\n#elif 0\n#error "nor"\n#endif\n',
    }, present=['#if defined(ZELK_NEVER)\n#error "never"\n#elif 0\n#error "nor"\n#else\n// ---- src/low/one.hpp ----',
                "\n#endif // the guard of low/one.hpp\n"]),
    # Lines that the compiler reads as part of a comment or of a string literal, not as directives.
    "a /* comment whose second line is an #include": joined(
        {ONE_CPP: "/* Not this one:\n#include \"low/wrong.hpp\"\n*/\n" + ONE}, present=['/* Not this one:\n#include "low/wrong.hpp"\n*/']),
    "a /* comment holding an #include of no file": joined({ONE_CPP: "/*\n#include \"nothere.hpp\"\n*/\n" + ONE}),
    "a /* comment holding #if 0": joined({ONE_CPP: "/*\n#if 0\n*/\n" + ONE}, present=["/*\n#if 0\n*/"]),
    "a // comment continued by a backslash onto an #include": joined(
        {ONE_CPP: "// see below \\\n#include \"low/wrong.hpp\"\n" + ONE}, present=['// see below \\\n#include "low/wrong.hpp"']),
    "a raw string holding #include <cstdio>": joined(
        {ONE_CPP: "#include <cstdio>\n" + text_is('R"(\n#include <cstdio>\n)"', '"\\n#include <cstdio>\\n"')}),
    "a raw string holding #pragma once": joined({ONE_CPP: text_is('R"(\n#pragma once\n)"', '"\\n#pragma once\\n"')}),
    "a raw string holding #include of a project header": joined(
        {ONE_CPP: text_is('R"(\n#include "low/one.hpp"\n)"', '"\\n#include \\"low/one.hpp\\"\\n"')}),
    "a raw string holding #endif": joined({ONE_CPP: text_is('R"(\n#endif\n)"', '"\\n#endif\\n"')}),
    "a raw string holding #define X 1": joined({ONE_CPP: text_is('R"(\n#define X 1\n)"', '"\\n#define X 1\\n"')}),
    "a raw string and a comment holding each directive": joined({
        ONE_CPP: EVERY_IN_ONE + text_is('R"zz(\n' + EVERY_LINE + '\n\\\n#endif\n)zz"', EVERY_ESCAPED),
    }, present=[EVERY_IN_ONE, 'R"zz(\n' + EVERY_LINE + '\n\\\n#endif\n)zz"'], absent=["// ---- src/low/wrong.hpp ----"]),
}

REFUSED = {
    "a project header by <...>": (
        {ONE_CPP: ONE.replace('"low/one.hpp"', "<low/one.hpp>")},
        'src/low/one.cpp:2: includes the project\'s low/one.hpp as <...>: include it as "..."'),
    "an #include of a macro": (
        {ONE_CPP: "#define ONE \"low/one.hpp\"\n#include ONE\n#undef ONE\n" + ONE},
        'src/low/one.cpp:2: an #include that names no file by "..." or <...>: #include ONE'),
    "an #include of no file": (
        {ONE_CPP: ONE.replace("low/one.hpp", "low/none.hpp")},
        "src/low/one.cpp:2: includes low/none.hpp, which is neither in src/low/ nor under src/"),
    "an #include of a file outside src/": (
        {ONE_CPP: '#include "../../CMakeLists.txt"\n' + ONE},
        "src/low/one.cpp:1: includes ../../CMakeLists.txt, which is CMakeLists.txt, outside src/"),
    "code after an #include's file, on its line through a comment": (
        {ONE_CPP: ONE.replace('#include "low/one.hpp"', '#include "low/one.hpp" /* a\n */ int stray;')},
        "src/low/one.cpp:2: tokens after the file that an #include names (int stray;)"),
    "a /* comment that the file does not close": (
        {ONE_CPP: ONE + "/* and so on\n"},
        "src/low/one.cpp:13: a /* comment that the file does not close"),
    "an extra #endif": (
        {ONE_CPP: ONE + "#endif\n"},
        "src/low/one.cpp:13: an #endif without an #if of its own file"),
    "an #if left open": (
        {ONE_CPP: "#if 1\n" + ONE},
        "src/low/one.cpp:1: an #if that its own file does not close"),
    "an anonymous namespace directly in zelk": (
        {ONE_CPP: with_one("namespace {\nint other() { return 0; }\n}\n")},
        "src/low/one.cpp:11: an anonymous namespace in zelk, which other files open too"),
    "an anonymous namespace in the global namespace": (
        {ONE_CPP: "namespace {\nint other() { return 0; }\n}\n" + ONE},
        "src/low/one.cpp:1: an anonymous namespace in the global namespace, which other files open too"),
    "a using declaration in zelk": (
        {ONE_CPP: with_one("using u64 = unsigned long long;\n")},
        "src/low/one.cpp:11: `using` in zelk, which other files open too"),
    "a using directive in a namespace another file opens": (
        {ONE_CPP: ONE.replace("namespace zelk {\nnamespace first {", "namespace zelk {\nusing namespace std;\nnamespace first {")},
        "src/low/one.cpp:5: `using` in zelk, which other files open too"),
    "a static function in zelk": (
        {ONE_CPP: with_one("static int other() { return 0; }\n")},
        "src/low/one.cpp:11: `static` in zelk, which other files open too"),
    "a static function in a header, in zelk": (
        {"src/low/one.hpp": BASE["src/low/one.hpp"].replace("int two();", "int two();\nstatic int other() { return 0; }")},
        "src/low/one.hpp:7: `static` in zelk, which other files open too"),
    "statics after a raw string holding a quote and a {": (
        {ONE_CPP: with_one('const char* const kText = R"(say "{")";\nstatic int other() { return 0; }\n')},
        "src/low/one.cpp:12: `static` in zelk, which other files open too"),
    "an anonymous namespace in a namespace two files open": (
        {ONE_CPP: ONE, TWO_CPP: BASE[TWO_CPP].replace("int two()", "namespace first {}\nint two()")},
        "src/low/one.cpp:6: an anonymous namespace in zelk::first, which other files open too"),
    "a static function keeping state, in a #pragma once header that two sources include": (
        {"src/low/count.hpp": "#pragma once\nnamespace zelk::counting {\nstatic int next() { static int n = 0; return ++n; }\n}\n",
         ONE_CPP: '#include "low/count.hpp"\n' + ONE, TWO_CPP: '#include "low/count.hpp"\n' + BASE[TWO_CPP]},
        "src/low/count.hpp:3: `static` in a header read once that 2 sources include (src/low/one.cpp, "
        "src/low/two_posix.cpp): the CMake build gives each of them a copy of its own"),
    "two overloads of one name in zelk, in two sources": (
        {ONE_CPP: with_one("int weight(int) { return 1; }\n"),
         TWO_CPP: BASE[TWO_CPP].replace("int two()", "int weight(long) { return 2; }\nint two()")},
        "src/low/one.cpp:11: weight(int) in zelk, which other files open too, is declared by no header "
        "(src/low/two_posix.cpp:4 declares weight(long) too)"),
    "a source's own min in zelk, and a using namespace std in a function of another": (
        {ONE_CPP: "#include <algorithm>\n" + ONE.replace("return first::helper();", "using namespace std; return min(first::helper(), 2);"),
         TWO_CPP: BASE[TWO_CPP].replace("int two()", "int min(int a, int b) { return a > b ? a : b; }\nint two()")},
        "src/low/two_posix.cpp:4: min(int, int) in zelk, which other files open too, is declared by no header"),
    "an overload of a header's function, added by a source": (
        {ONE_CPP: with_one("int one(int) { return 1; }\n")},
        "src/low/one.cpp:11: one(int) in zelk, which other files open too, is declared by no header"),
    "two headers that declare one name otherwise": (
        {"src/low/heavy.hpp": "#pragma once\nnamespace zelk {\nint weight(long);\n}\n",
         "src/low/light.hpp": "#pragma once\nnamespace zelk {\nint weight(int);\n}\n",
         ONE_CPP: '#include "low/heavy.hpp"\n#include "low/light.hpp"\n' + ONE},
        "src/low/light.hpp:3: weight(int) in zelk, which src/low/heavy.hpp:3 declares otherwise (weight(long))"),
    "a macro left defined": (
        {ONE_CPP: "#define ZELK_FIXTURE 1\n" + ONE},
        "src/low/one.cpp:1: defines ZELK_FIXTURE and leaves it defined"),
    "a macro that a header defines, tested by a source that does not include it": (
        {"src/low/flag.hpp": "#pragma once\n#ifndef ZELK_FLAG\n#define ZELK_FLAG 1\n#endif\n",
         "src/main.cpp": '#include "low/flag.hpp"\n' + BASE["src/main.cpp"],
         TWO_CPP: BASE[TWO_CPP].replace("int two() { return 2; }", "#ifdef ZELK_FLAG\nint two() { return 5; }\n#else\n"
                                        "int two() { return 2; }\n#endif")},
        "src/low/two_posix.cpp:4: uses ZELK_FLAG, which compiled with src/low/two_posix.cpp by itself, as the CMake "
        "build does, is not defined, and in the one file is defined by `#define ZELK_FLAG 1` (src/low/flag.hpp:3)"),
    "a #define before the #include of a header that tests it": (
        {"src/low/wide.hpp": "#pragma once\nnamespace zelk {\n#if defined(ZELK_WIDE)\ninline int width() { return 2; }\n"
                             "#else\ninline int width() { return 1; }\n#endif\n}\n",
         ONE_CPP: "#define ZELK_WIDE 1\n" + one_returns("width() == 2", '#include "low/wide.hpp"\n') + "#undef ZELK_WIDE\n"},
        "src/low/wide.hpp:3: uses ZELK_WIDE, which compiled with src/low/one.cpp by itself, as the CMake build does, "
        "is defined by `#define ZELK_WIDE 1` (src/low/one.cpp:1), and in the one file is not defined"),
    "a #pragma once header that a source includes inside #if 0": (
        {"src/low/deep.hpp": "#pragma once\nnamespace zelk {\ninline int deep() { return 0; }\n}\n",
         ONE_CPP: ONE.replace('#include "low/one.hpp"\n', '#include "low/one.hpp"\n#if 0\n#include "low/deep.hpp"\n#endif\n')},
        "src/low/one.cpp:4: includes src/low/deep.hpp inside the #if of src/low/one.cpp:3, where src/low/one.cpp first "
        "reaches it"),
    "a #pragma once header first reached inside an #if of a header": (
        {"src/low/one.hpp": BASE["src/low/one.hpp"] + '#if 1\n#include "low/deep.hpp"\n#endif\n',
         "src/low/deep.hpp": "#pragma once\n"},
        "src/low/one.hpp:9: includes src/low/deep.hpp inside the #if of src/low/one.hpp:8"),
    "a Windows header included under #ifdef _WIN32": (
        {"src/low/win.hpp": "#pragma once\n#include <windows.h>\n",
         ONE_CPP: "#ifdef _WIN32\n#include \"low/win.hpp\"\n#endif\n" + ONE},
        "src/low/one.cpp:2: includes src/low/win.hpp inside the #if of src/low/one.cpp:1"),
    "a #pragma once header first reached through a shared header inside a namespace": (
        {"src/low/shared.hpp": '// shared.hpp - code included into a namespace.\n#include "low/deep.hpp"\ninline int shared() { return deep(); }\n',
         "src/low/deep.hpp": "// deep.hpp - a header of its own.\n#pragma once\ninline int deep() { return 0; }\n",
         ONE_CPP: ONE.replace("namespace {\n", 'namespace {\n#include "low/shared.hpp"\n').replace("return 1;", "return 1 + shared();")},
        "src/low/shared.hpp:2: includes src/low/deep.hpp inside namespace zelk::first::(anonymous), where "
        "src/low/one.cpp first reaches it"),
    "a header with neither #pragma once nor a guard, in two sources": (
        {"src/low/plain.hpp": "inline int plain() { return 0; }\n",
         ONE_CPP: '#include "low/plain.hpp"\n' + ONE, TWO_CPP: '#include "low/plain.hpp"\n' + BASE[TWO_CPP]},
        "src/low/two_posix.cpp:1: includes src/low/plain.hpp, which has neither #pragma once nor an include guard, "
        "into the global namespace, as src/low/one.cpp:1 does"),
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
    "no main": (
        {"src/main.cpp": BASE["src/main.cpp"].replace("int main()", "auto main() -> int")},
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


def compiled(arguments, folder):
    """None when the compile succeeds, else what the compiler said."""
    done = subprocess.run([COMPILER, *FLAGS, *arguments], capture_output=True, text=True, cwd=folder)
    return None if done.returncode == 0 else " ".join(arguments) + ":\n" + done.stderr


def separate_build(root):
    """The tree built as CMake builds it here: each source listed for this system, and main.cpp, by itself."""
    listed = [line.removeprefix("posix: ") for line in (root / "src/sources.txt").read_text().splitlines()
              if line and not line.startswith(("#", "windows:"))]
    objects = []
    for number, source in enumerate(listed + ["main.cpp"]):
        objects.append(f"part{number}.o")
        failed = compiled(["-I", "src", "-c", f"src/{source}", "-o", objects[-1]], root)
        if failed:
            return failed
    return compiled([*objects, "-o", "separate"], root)


def run_joined(name, row):
    """What is wrong with the row's tree joined, built both ways and run, or None."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        make_tree(root, row["changes"])
        done = generate(root)
        if done.returncode != 0:
            return f"refused: {done.stderr}"
        text = (root / "out.cpp").read_text()
        faults = []
        faults += [f"not in the output: {wanted!r}" for wanted in row["present"] if wanted not in text]
        faults += [f"in the output: {unwanted!r}" for unwanted in row["absent"] if unwanted in text]
        faults += [f"not once in the output: {wanted!r}" for wanted in row["once"] if text.count(wanted) != 1]
        faults += head_faults(text)
        # 32-bit systems read _FILE_OFFSET_BITS in their first system header.
        before, offsets, _ = text.partition("\n#define _FILE_OFFSET_BITS 64\n")
        if not offsets:
            faults.append("no 64-bit file offsets")
        elif re.search(r"(?m)^\s*#\s*include\b", before):
            faults.append("an #include before the 64-bit file offsets")
        if COMPILER:
            # Alone in a folder, as a judge compiles it: an include of a project file left in it fails.
            (root / "alone").mkdir()
            shutil.copy(root / "out.cpp", root / "alone")
            for failed in (compiled(["alone/out.cpp", "-o", "joined"], root), separate_build(root)):
                if failed:
                    faults.append(failed)
            for program in ("joined", "separate"):
                if (root / program).exists() and subprocess.run([str(root / program)]).returncode != 0:
                    faults.append(f"the {program} build's program does not return 0")
        return "\n".join(faults) or None


def head_faults(text):
    """Where the head's table of contents and its line of main are wrong."""
    lines = text.splitlines()
    faults = []
    main_line = int(text.split("main is at line ")[1].split(":")[0])
    if not lines[main_line - 1].startswith("int main()"):
        faults.append(f"main is not at line {main_line}")
    start = next(i for i, line in enumerate(lines) if line.startswith("// What it holds")) + 1
    end = next(i for i in range(start, len(lines)) if not lines[i].startswith("//   "))
    for row in filter(None, (re.match(r"//   +(\d+)  +([^ :]+)", line) for line in lines[start:end])):
        if lines[int(row.group(1)) - 1] != f"// ---- src/{row.group(2)} ----":
            faults.append(f"the table of contents has {row.group(2)} at line {row.group(1)}")
    for guard, source in (("!defined(_WIN32)", "two_posix.cpp"), ("defined(_WIN32)", "two_windows.cpp")):
        if not re.search(f"\n#if {re.escape(guard)}\n(?:(?!#endif // ).)*?^// ---- src/low/{source} ----\n", text, re.DOTALL | re.MULTILINE):
            faults.append(f"{source} is not inside its #if")
    return faults


def run_refused(name, case):
    changes, message = case
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        make_tree(root, changes)
        done = generate(root)
        if done.returncode == 0:
            return "joined"
        if (root / "out.cpp").exists():
            return "a refused tree still gave an output"
        return None if message in done.stderr else f"not the message: {done.stderr}"


class Generator(unittest.TestCase):
    def check_all(self, table, check):
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = {name: pool.submit(check, name, row) for name, row in table.items()}
        for name, result in results.items():
            with self.subTest(name):
                self.assertIsNone(result.result())

    def test_joins(self):
        self.check_all(JOINED, run_joined)

    def test_refuses(self):
        self.check_all(REFUSED, run_refused)


if __name__ == "__main__":
    unittest.main()
