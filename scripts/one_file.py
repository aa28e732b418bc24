#!/usr/bin/env python3
"""one_file.py - writes zelk-80.cpp, the whole program in one source file, from src/.

Judges and graders compile one file with one plain command; the program is
developed as the tree under src/. This joins the tree into one translation
unit: first every project header once, outside any #if, each after the
headers it includes (in the order the sources first include them), then every
source, bottom layer first and main last, with no #include of a project file
left, only system headers.

- A header with `#pragma once` goes before all sources, whatever #if its
  includes sit in (a header first included inside a source's `#if x86` would
  otherwise be missing elsewhere), and its includes are dropped; one without
  it (code shared by the reader paths, which each include it into their own
  namespace) is inlined wherever it is included.
- A source named *_posix.cpp or *_windows.cpp is wrapped in the #if that
  CMake's choice of it stands for, so that the one file builds on both.
- A system header that was already included outside any #if is not repeated.

Usage (from anywhere):
  python3 scripts/one_file.py                    writes zelk-80.cpp at the top of the repository
  python3 scripts/one_file.py --output FILE      writes FILE instead
  python3 scripts/one_file.py --output FILE --check COMMITTED
                                                 also fails when FILE differs from COMMITTED
Cost: reads src/ once; well under a second. Tested: the CTest tests
one_file_current (the committed file is what this makes) and the one-file
end-to-end tests (tests/CMakeLists.txt), and .ci/one-file (its compilers).
"""

import argparse
import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
SRC = TOP / "src"
COMMAND = "python3 scripts/one_file.py"

# Sources by layer, bottom first: numbers and files, then counting and reading, then the run, then main.
LAYERS = ["number", "io", "count", "read", ""]
PLATFORM_GUARDS = {"_posix.cpp": "!defined(_WIN32)", "_windows.cpp": "defined(_WIN32)"}

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<[^>]+>")
PRAGMA_ONCE = re.compile(r"^\s*#\s*pragma\s+once\b")
OPENS_IF = re.compile(r"^\s*#\s*if")
CLOSES_IF = re.compile(r"^\s*#\s*endif\b")


def version():
    text = (TOP / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*zelk-80\s+VERSION\s+([0-9.]+)", text)
    if not match:
        sys.exit("one_file.py: no version in CMakeLists.txt's project()")
    return match.group(1)


def sources():
    """Every .cpp of src/, by layer, main.cpp last."""
    found = []
    for layer in LAYERS:
        folder = SRC / layer if layer else SRC
        found += sorted(p for p in folder.glob("*.cpp") if p.name != "main.cpp")
    main = SRC / "main.cpp"
    listed = set(found) | {main}
    unplaced = sorted(p for p in SRC.rglob("*.cpp") if p not in listed)
    if unplaced:
        sys.exit("one_file.py: sources in no known layer: " + ", ".join(str(p.relative_to(TOP)) for p in unplaced))
    return found + [main]


class Joiner:
    def __init__(self):
        self.once_done = set()
        self.system_seen = set()
        self.out = []

    def add(self, path, depth):
        """Appends path's lines; depth is the number of #if regions open around it."""
        rel = path.relative_to(TOP).as_posix()
        lines = path.read_text().splitlines()
        if any(PRAGMA_ONCE.match(line) for line in lines):
            if path in self.once_done:
                return
            if depth > 0:
                sys.exit(f"one_file.py: {rel} is first included inside an #if, so it would be missing where that is false")
            self.once_done.add(path)
        self.out.append(f"// ---- {rel} ----")
        for line in lines:
            if PRAGMA_ONCE.match(line):
                continue
            if OPENS_IF.match(line):
                depth += 1
            elif CLOSES_IF.match(line):
                depth -= 1
            included = PROJECT_INCLUDE.match(line)
            if included:
                target = SRC / included.group(1)
                if not target.is_file():
                    sys.exit(f"one_file.py: {rel} includes {included.group(1)}, which is not under src/")
                self.add(target, depth)
                continue
            if SYSTEM_INCLUDE.match(line) and depth == 0:
                key = line.strip()
                if key in self.system_seen:
                    continue
                self.system_seen.add(key)
            self.out.append(line)
        self.out.append(f"// ---- end of {rel} ----")


def header():
    return f"""// zelk-80.cpp - GENERATED from src/ by `{COMMAND}`: do not edit; edit src/ and run it again.
//
// zelk-80 {version()}, the whole program in one source file, for a judge or a grader that
// compiles one file. It reads two signed 64-bit values and a list of ranges from zelk.in in
// the current folder, prints the two values (the smaller first) on standard output, and writes
// to zelk.out, one line per range, how many integers in it divide both values.
//
// Compile (a C++20 compiler: g++ 11 or later, clang++ 13 or later, MinGW-w64):
//   g++ -O2 -std=c++20 zelk-80.cpp -o zelk-80
//   x86_64-w64-mingw32-g++-posix -O2 -std=c++20 -static zelk-80.cpp -o zelk-80.exe
// No other flag is needed: the fast paths for SSE2, AVX2 and the like are compiled for their
// instruction sets function by function and chosen when the program starts, by the processor.
// Under an older standard the compiler stops at one clear error, not at the first C++20 feature.
#if __cplusplus < 202002L
#error "zelk-80 needs C++20: compile with -std=c++20"
#else
"""


def headers_of(path):
    """The project headers with `#pragma once` that path includes, in its order."""
    found = []
    for line in path.read_text().splitlines():
        included = PROJECT_INCLUDE.match(line)
        if included:
            target = SRC / included.group(1)
            if target.is_file() and any(PRAGMA_ONCE.match(l) for l in target.read_text().splitlines()):
                found.append(target)
    return found


def generate():
    joiner = Joiner()
    all_sources = sources()
    for source in all_sources:
        for included in headers_of(source):
            joiner.add(included, 0)
    for source in all_sources:
        guard = next((g for suffix, g in PLATFORM_GUARDS.items() if source.name.endswith(suffix)), None)
        joiner.out.append("")
        if guard:
            joiner.out.append(f"#if {guard}")
        joiner.add(source, 1 if guard else 0)
        if guard:
            joiner.out.append(f"#endif // {guard}")
    return header() + "\n".join(joiner.out) + "\n\n#endif // C++20\n"


def main():
    parser = argparse.ArgumentParser(description="Writes zelk-80.cpp, the whole program in one source file, from src/.")
    parser.add_argument("--output", type=pathlib.Path, default=TOP / "zelk-80.cpp")
    parser.add_argument("--check", type=pathlib.Path, help="fail when the output differs from this file")
    args = parser.parse_args()
    text = generate()
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text)
    if args.check is not None:
        committed = args.check.read_text() if args.check.is_file() else ""
        if committed != text:
            sys.exit(f"{args.check} is out of date with src/: run `{COMMAND}` at the top of the repository "
                     "and commit the zelk-80.cpp it writes")
        print(f"{args.check} is up to date with src/")


if __name__ == "__main__":
    main()
