#!/usr/bin/env python3
"""Every file of src/ opens with the head that says what it is, what it costs
and what tests it, so that a new file cannot come without one:

- a first line "// NAME - TITLE", NAME being the file's name or its path under
  src/;
- in the comment block that the first line opens, a "Cost:" and a "Tested:",
  or "Cost and tests: see FILE." for a source whose header holds both (FILE
  by its path under src/ or its name in the same folder); a "Tested: see
  FILE" points the same way (a field may name what it is of: "Cost per
  curve:");
- every file that the head names by a path (tests/..., bench/..., fuzz/...,
  scripts/..., .ci/..., or a path under src/ such as read/paths.hpp)
  exists, so that a test that moves or goes cannot leave a head naming it.

Usage: file_heads_test.py SOURCE-DIR [FILE ...]. With FILEs (paths under
SOURCE-DIR/src), checks those alone; else every .cpp and .hpp of src/. Prints
each fault as FILE:LINE: WHAT and exits 1 if there is one."""
import pathlib
import re
import sys

FIRST = re.compile(r"^// (\S+) - \S")
SEE = re.compile(r"(?:Cost and tests|Tested): see ([\w./-]+?)\.?(?:\s|$)")
# A file by its path: folders and a name with a suffix (read/paths.hpp, tests/e2e_test.cpp, .ci/run
# has none and is not checked).
NAMED = re.compile(r"(?<![\w./-])((?:\.?[\w-]+/)+[\w-]+\.(?:cpp|hpp|h|c|py|sh|cmake|md|txt|in|json))(?![\w/])")
# "Cost:", or "Cost per curve:" and the like.
COST = re.compile(r"\bCost\b[^:.]{0,30}:")


def head(path):
    """The comment block at the top of the file, as (line number, text) pairs."""
    lines = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.startswith("//"):
            break
        lines.append((number, line))
    return lines


def resolve(name, source, top):
    """The file that a head in `source` means by `name`, or None."""
    for candidate in (top / name, top / "src" / name, source.parent / name):
        if candidate.is_file():
            return candidate
    return None


def faults(source, top):
    rel = source.relative_to(top / "src").as_posix()
    lines = head(source)
    if not lines:
        return [f"src/{rel}:1: no head: the file must open with \"// {source.name} - what it does.\""]
    found = []
    first = FIRST.match(lines[0][1])
    if not first or first.group(1) not in (source.name, rel):
        found.append(f"src/{rel}:1: the first line must be \"// {source.name} - what it does.\" (or the path under src/)")
    text = " ".join(line[2:].strip() for _, line in lines)
    see = SEE.search(text)
    if see:
        target = resolve(see.group(1), source, top)
        if target is None:
            found.append(f"src/{rel}: its head sends to {see.group(1)}, which is not a file")
        elif target.resolve() != source.resolve() and target.is_relative_to(top / "src"):
            target_text = " ".join(line[2:].strip() for _, line in head(target))
            if not COST.search(target_text):
                found.append(f"src/{rel}: its head sends to {see.group(1)}, whose head has no \"Cost:\"")
    if "Cost and tests: see" not in text:
        if not COST.search(text):
            found.append(f"src/{rel}: its head has no \"Cost:\"")
        if "Tested:" not in text:
            found.append(f"src/{rel}: its head has no \"Tested:\"")
    for number, line in lines:
        for name in NAMED.findall(line):
            if resolve(name, source, top) is None and not (top / name).is_dir():
                found.append(f"src/{rel}:{number}: the head names {name}, which is not a file")
    return found


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    if len(sys.argv) > 2:
        sources = [pathlib.Path(name).resolve() for name in sys.argv[2:]]
    else:
        sources = sorted(p for p in (top / "src").rglob("*") if p.suffix in (".cpp", ".hpp"))
    found = [fault for source in sources for fault in faults(source, top)]
    for fault in found:
        print(fault)
    if found:
        return 1
    print(f"file_heads: the heads of {len(sources)} files of src/ are whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
