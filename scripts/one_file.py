#!/usr/bin/env python3
"""one_file.py - writes zelk-80.cpp, the whole program in one source file, from src/.

Judges and graders compile one file with one plain command; the program is
developed as the tree under src/. This joins the tree into one translation
unit: a head that lists what the file holds, then every project header once,
outside any #if, each after the headers it includes (in the order the sources
first include them), then every source in the order of src/sources.txt (the
list CMake builds the library from) and src/main.cpp last, with no #include
of a project file left, only system headers.

- A header with `#pragma once` goes before all sources, whatever #if its
  includes sit in, also when a source reaches it only through a shared header;
  one without it (code shared by the reader paths, which each include it into
  their own namespace) is inlined wherever it is included.
- A "posix:" or "windows:" source of src/sources.txt is wrapped in the #if
  that CMake's choice of it stands for, so that the one file builds on both.
- A system header that was already included outside any #if is not repeated.

In one translation unit, names that the CMake build keeps apart in separate
objects meet; so that the one file is the same program, it refuses, naming the
file and line: a source's anonymous namespace, `static` or `using` in a
namespace that another file opens as well (zelk, zelk::scan, ...: each source
keeps its helpers in a namespace of its own); a macro that a file defines and
leaves defined, unless its #define is guarded by #ifndef of the same name;
#if and #endif that do not pair within a file; an #include it cannot follow
(a project header by <...>, or a name that is not a plain path); a source in
src/ that src/sources.txt does not list, or a listed one that is missing.

Usage (from anywhere):
  python3 scripts/one_file.py                    writes zelk-80.cpp at the top of the repository
  python3 scripts/one_file.py --output FILE      writes FILE instead
  python3 scripts/one_file.py --output FILE --check COMMITTED
                                                 also fails when FILE differs from COMMITTED
  python3 scripts/one_file.py --root DIR ...     joins DIR/src instead (tests' fixture trees)
Cost: reads src/ twice; well under a second. Tested: tests/one_file_test.py (each refusal, on
fixture trees), the CTest test one_file_current (the committed file is what this makes), the
unit and end-to-end tests run against the one file (tests/CMakeLists.txt), and .ci/one-file
(its compilers and standards).
"""

import argparse
import pathlib
import re
import sys
import textwrap

COMMAND = "python3 scripts/one_file.py"
PLATFORM_GUARDS = {"posix": "!defined(_WIN32)", "windows": "defined(_WIN32)"}

INCLUDE = re.compile(r"^\s*#\s*include\b(.*)$")
PROJECT_INCLUDE = re.compile(r'^\s*"([^"]+)"\s*(//.*)?$')
SYSTEM_INCLUDE = re.compile(r"^\s*<([^>]+)>\s*(//.*)?$")
PRAGMA_ONCE = re.compile(r"^\s*#\s*pragma\s+once\b")
OPENS_IF = re.compile(r"^\s*#\s*if(n?def)?\b")
CLOSES_IF = re.compile(r"^\s*#\s*endif\b")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^\s*#\s*undef\s+([A-Za-z_]\w*)")
NOT_DEFINED = re.compile(r"^\s*#\s*(?:ifndef\s+([A-Za-z_]\w*)|if\s+!\s*defined\s*\(?\s*([A-Za-z_]\w*)\s*\)?)\s*(//.*)?$")


class Refusal(Exception):
    pass


def refuse(message):
    raise Refusal("one_file.py: " + message)


class Tree:
    """The repository being joined: its src/, its list of sources and its version."""

    def __init__(self, top):
        self.top = top
        self.src = top / "src"
        self.sources = self.listed_sources()

    def rel(self, path):
        return path.relative_to(self.top).as_posix()

    def version(self):
        text = (self.top / "CMakeLists.txt").read_text()
        match = re.search(r"project\(\s*zelk-80\s+VERSION\s+([0-9.]+)", text)
        if not match:
            refuse("no version in CMakeLists.txt's project()")
        return match.group(1)

    def listed_sources(self):
        """(path, guard) for each line of src/sources.txt, then src/main.cpp with no guard."""
        listing = self.src / "sources.txt"
        if not listing.is_file():
            refuse("src/sources.txt is missing: it lists the sources, for CMake and for this")
        found = []
        for number, line in enumerate(listing.read_text().splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            match = re.fullmatch(r"(?:(posix|windows): +)?([^ :]+)", line)
            if not match:
                refuse(f'src/sources.txt:{number}: neither a path nor "posix: path" or "windows: path": {line}')
            path = self.src / match.group(2)
            if not path.is_file() or path.suffix != ".cpp":
                refuse(f"src/sources.txt:{number}: {match.group(2)} is not a .cpp file under src/")
            if any(path == p for p, _ in found):
                refuse(f"src/sources.txt:{number}: {match.group(2)} is listed twice")
            found.append((path, PLATFORM_GUARDS.get(match.group(1))))
        main = self.src / "main.cpp"
        if not main.is_file():
            refuse("src/main.cpp is missing")
        if any(path == main for path, _ in found):
            refuse("src/sources.txt lists main.cpp, which is the program's own and goes last by itself")
        listed = {path for path, _ in found} | {main}
        unlisted = sorted(p for p in self.src.rglob("*.cpp") if p not in listed)
        if unlisted:
            refuse("sources that src/sources.txt does not list, so CMake would not build them: "
                   + ", ".join(self.rel(p) for p in unlisted))
        return found + [(main, None)]

    def include_of(self, path, number, line):
        """The project file that line includes, None for a system header; refuses what it cannot follow."""
        match = INCLUDE.match(line)
        if not match:
            return None
        rest = match.group(1)
        project = PROJECT_INCLUDE.match(rest)
        if project:
            target = self.src / project.group(1)
            if not target.is_file():
                refuse(f"{self.rel(path)}:{number}: includes {project.group(1)}, which is not under src/")
            return target
        system = SYSTEM_INCLUDE.match(rest)
        if system:
            if (self.src / system.group(1)).is_file():
                refuse(f"{self.rel(path)}:{number}: includes the project's {system.group(1)} as <...>: "
                       'include it as "..." (rooted at src/)')
            return None
        refuse(f"{self.rel(path)}:{number}: an #include that names no file by \"...\" or <...>: {line.strip()}")


def is_once(path):
    return any(PRAGMA_ONCE.match(line) for line in path.read_text().splitlines())


def code_only(text):
    """text with comments, string and character literals and preprocessor lines blanked, line ends kept."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if at_line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        at_line_start = False
        if c == "\n":
            out.append(c)
            at_line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):
                out.append(" ")  # a digit separator, as in 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" ")
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


TOKEN = re.compile(r"[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*|[{};]|\n")


def namespace_events(path):
    """(line, kind, scope) for each namespace opened, and each `using` or `static` at namespace scope.

    scope is the tuple of enclosing namespaces, "" standing for an anonymous one."""
    events = []
    stack = []  # ("ns", names...) or ("block",)
    pending = None  # a namespace name waiting for its {
    statement_start = True
    line = 1
    for match in TOKEN.finditer(code_only(path.read_text())):
        token = match.group(0)
        if token == "\n":
            line += 1
            continue
        at_namespace_scope = all(entry[0] == "ns" for entry in stack)
        scope = tuple(name for entry in stack if entry[0] == "ns" for name in entry[1:])
        if pending is not None:
            if token == "{":
                names = tuple(re.split(r"\s*::\s*", pending)) if pending else ("",)
                stack.append(("ns",) + names)
                events.append((line, "namespace", scope + names))
                pending = None
                statement_start = True
                continue
            if token == ";" or "=" in token:
                pending = None  # a namespace alias
            else:
                pending = token if not pending else pending
                continue
        if token == "namespace" and at_namespace_scope:
            pending = ""
            continue
        if token == "{":
            stack.append(("block",))
            statement_start = True
        elif token == "}":
            if stack:
                stack.pop()
            statement_start = True
        elif token == ";":
            statement_start = True
        else:
            if statement_start and at_namespace_scope and token in ("using", "static"):
                events.append((line, token, scope))
            statement_start = False
    return events


def opened_namespaces(events):
    """Every named namespace that a file's events open, with each enclosing one."""
    found = set()
    for _, kind, scope in events:
        if kind == "namespace":
            named = tuple(name for name in scope if name)
            for end in range(1, len(named) + 1):
                found.add(named[:end])
    return found


def check_namespaces(tree, files):
    """Refuses a source's anonymous namespace, `static` or `using` in a namespace another file opens too."""
    events = {path: namespace_events(path) for path in files}
    opened = {path: opened_namespaces(found) for path, found in events.items()}
    refusals = []
    for path, found in events.items():
        if path.suffix != ".cpp":
            continue
        others = set().union(*(names for other, names in opened.items() if other != path))

        def shared(scope):
            named = tuple(name for name in scope if name)
            return not named or named in others

        for number, kind, scope in found:
            where = "::".join(name for name in scope if name) or "the global namespace"
            if kind == "namespace" and scope[-1] == "" and shared(scope[:-1]):
                refusals.append(f"{tree.rel(path)}:{number}: an anonymous namespace in {where}, which other files open "
                                "too: in one translation unit its names meet theirs; put it in a namespace of this file's own")
            if kind in ("using", "static") and shared(scope):
                refusals.append(f"{tree.rel(path)}:{number}: `{kind}` in {where}, which other files open too: in one "
                                "translation unit it reaches every later file; put it in a namespace of this file's own")
    if refusals:
        refuse("\n".join(refusals))


def check_macros(tree, path):
    """Refuses a macro that path defines and leaves defined, unless its #define is guarded by #ifndef NAME."""
    lines = path.read_text().splitlines()
    for number, line in enumerate(lines, 1):
        match = DEFINE.match(line)
        if not match:
            continue
        name = match.group(1)
        guard = NOT_DEFINED.match(lines[number - 2]) if number >= 2 else None
        if guard and name in guard.groups():
            continue
        if not any((undef := UNDEF.match(later)) and undef.group(1) == name for later in lines[number:]):
            refuse(f"{tree.rel(path)}:{number}: defines {name} and leaves it defined, so every later file "
                   f"of the one file sees it: #undef {name} at the end, or guard the #define by #ifndef {name}")


class Joiner:
    def __init__(self, tree):
        self.tree = tree
        self.once_done = set()
        self.system_seen = set()
        self.out = []
        self.parts = []  # (index in out, path, title) of each part

    def add(self, path, depth):
        """Appends path's lines; depth is the number of #if regions open around it."""
        rel = self.tree.rel(path)
        lines = path.read_text().splitlines()
        if is_once(path):
            if path in self.once_done:
                return
            if depth > 0:
                refuse(f"{rel} is first included inside an #if, so it would be missing where that is false")
            self.once_done.add(path)
        check_macros(self.tree, path)
        self.parts.append((len(self.out), rel, title_of(lines)))
        self.out.append(f"// ---- {rel} ----")
        opened = []
        for number, line in enumerate(lines, 1):
            if PRAGMA_ONCE.match(line):
                continue
            if OPENS_IF.match(line):
                opened.append(number)
            elif CLOSES_IF.match(line):
                if not opened:
                    refuse(f"{rel}:{number}: an #endif without an #if of its own file")
                opened.pop()
            included = self.tree.include_of(path, number, line)
            if included is not None:
                self.add(included, depth + len(opened))
                continue
            if INCLUDE.match(line) and depth + len(opened) == 0:
                key = re.sub(r"\s+", "", line)
                if key in self.system_seen:
                    continue
                self.system_seen.add(key)
            self.out.append(line)
        if opened:
            refuse(f"{rel}:{opened[-1]}: an #if that its own file does not close")
        self.out.append(f"// ---- end of {rel} ----")


def title_of(lines):
    """What a file's head says it holds: its first sentence, after `// name - `."""
    match = re.match(r"//\s*\S+\s+-\s+(.*)$", lines[0]) if lines else None
    if not match:
        return ""
    title = match.group(1)
    for line in lines[1:]:
        if title.endswith(".") or not line.startswith("// ") or not line[3:].strip():
            break
        title += " " + line[3:].strip()
    end = title.find(". ")
    return title[: end + 1] if end >= 0 else title


def headers_of(tree, path, seen=None):
    """The project headers with `#pragma once` that path reaches, in its order, directly or through shared headers."""
    seen = set() if seen is None else seen
    found = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        target = tree.include_of(path, number, line)
        if target is None or target in seen:
            continue
        seen.add(target)
        if is_once(target):
            found.append(target)
        else:
            found += headers_of(tree, target, seen)
    return found


def head(tree, contents, main_line):
    return f"""// zelk-80.cpp - GENERATED from src/ by `{COMMAND}`: do not edit; edit src/ and run it again.
//
// zelk-80 {tree.version()}, the whole program in one source file, for a judge or a grader that
// compiles one file. It reads two signed 64-bit values and a list of ranges from zelk.in in
// the current folder, prints the two values (the smaller first) on standard output, and writes
// to zelk.out, one line per range, how many integers in it divide both values.
//
// Compile (C++17 or later: g++ 11 or later, clang++ 13 or later, MinGW-w64 g++):
//   g++ -O2 zelk-80.cpp -o zelk-80                       (or with -std=c++17, -std=c++20, ...)
//   clang++ -O2 -std=c++17 zelk-80.cpp -o zelk-80        (clang++ 16 and later need no -std)
//   x86_64-w64-mingw32-g++-posix -O2 -static zelk-80.cpp -o zelk-80.exe
//   i686-w64-mingw32-g++-posix -O2 -static zelk-80.cpp -o zelk-80.exe     (32-bit Windows)
// No other flag is needed: the fast paths for SSE2, AVX2 and the like are compiled for their
// instruction sets function by function and chosen when the program starts, by the processor.
// Below C++17, and with Microsoft's cl.exe (use MinGW-w64 or clang on Windows), the compiler
// stops at one clear error.
//
// What it holds, in order (line, file of src/, what the file does); main is at line {main_line}:
{contents}
// Before any system header: 64-bit file offsets on 32-bit systems too, for files past 2 GiB.
#define _FILE_OFFSET_BITS 64
#if defined(_MSC_VER) && !defined(__clang__)
#error "zelk-80 does not build with Microsoft's cl.exe: on Windows compile it with MinGW-w64 g++ or with clang"
#elif (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "zelk-80 needs C++17 or later: compile with -std=c++17"
#else
"""


def contents_of(parts, first_line):
    """The head's table of contents, each part with the line where it starts in the output."""
    rows = []
    for index, rel, title in parts:
        entry = f"{rel.removeprefix('src/')}" + (f": {title}" if title else "")
        wrapped = textwrap.wrap(entry, 100 - 12, subsequent_indent="  ")
        rows.append(f"//   {first_line + index:5}  {wrapped[0]}")
        rows += [f"//          {more}" for more in wrapped[1:]]
    return "\n".join(rows)


def generate(tree):
    every_file = [p for p in sorted(tree.src.rglob("*")) if p.suffix in (".cpp", ".hpp")]
    check_namespaces(tree, every_file)
    joiner = Joiner(tree)
    for source, _ in tree.sources:
        for included in headers_of(tree, source):
            joiner.add(included, 0)
    for source, guard in tree.sources:
        joiner.out.append("")
        if guard:
            joiner.out.append(f"#if {guard}")
        joiner.add(source, 1 if guard else 0)
        if guard:
            joiner.out.append(f"#endif // {guard}")
    # Only the parts that sources and headers are: shared headers inlined into a path stay in it.
    parts = [part for part in joiner.parts if is_once(tree.top / part[1]) or part[1].endswith(".cpp")]
    # The head's length does not depend on the line numbers it gives, so a draft tells where the body starts.
    main_index = next((i for i, line in enumerate(joiner.out) if re.match(r"int\s+main\s*\(", line)), None)
    if main_index is None:
        refuse("src/main.cpp defines no `int main(` at the start of a line")
    draft = head(tree, contents_of(parts, 0), 0)
    body_start = draft.count("\n") + 1
    return (head(tree, contents_of(parts, body_start), body_start + main_index) + "\n".join(joiner.out)
            + "\n\n#endif // C++17\n")


def main():
    parser = argparse.ArgumentParser(description="Writes zelk-80.cpp, the whole program in one source file, from src/.")
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent,
                        help="the repository whose src/ to join (default: this script's)")
    parser.add_argument("--output", type=pathlib.Path)
    parser.add_argument("--check", type=pathlib.Path, help="fail when the output differs from this file")
    args = parser.parse_args()
    try:
        tree = Tree(args.root.resolve())
        text = generate(tree)
    except Refusal as refusal:
        sys.exit(str(refusal))
    output = args.output if args.output is not None else tree.top / "zelk-80.cpp"
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text)
    if args.check is not None:
        committed = args.check.read_text() if args.check.is_file() else ""
        if committed != text:
            sys.exit(f"{args.check} is out of date with src/: run `{COMMAND}` at the top of the repository "
                     "and commit the zelk-80.cpp it writes")
        print(f"{args.check} is up to date with src/")


if __name__ == "__main__":
    main()
