#!/usr/bin/env python3
"""Every file of src/ opens with the head that says what it is, what it costs
and what tests it, so that a new file cannot come without one:

- a first line "// NAME - TITLE", NAME being the file's name or its path under
  src/;
- a title that is one sentence, ending with a full stop by the first blank
  comment line: the one file's table of contents shows it whole;
- in the comment block that the first line opens, a "Cost:" and a "Tested:",
  or "Cost and tests: see FILE." for a source whose header holds both (FILE
  by its path under src/ or its name in the same folder); a "Tested: see
  FILE" points the same way (a field may name what it is of: "Cost per
  curve:"). The file sent to holds the fields itself, not another "see";
- a "Tested:" that names where: a file by its path, so that the rule below
  holds it to something;
- every file that the head names by a path (tests/..., bench/..., fuzz/...,
  scripts/..., .ci/..., or a path under src/ such as read/paths.hpp)
  exists, so that a test that moves or goes cannot leave a head naming it.

Usage: file_heads_test.py SOURCE-DIR [FILE ...]. With FILEs (paths under
SOURCE-DIR/src), checks those alone; else every .cpp and .hpp of src/. Prints
each fault as FILE:LINE: WHAT and exits 1 if there is one.
       file_heads_test.py --rules: checks each rule above on fixture heads."""
import pathlib
import re
import sys
import tempfile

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


def title(lines):
    """The title: what the first line says after "NAME - ", with the lines that go on with it
    up to the first blank comment line."""
    text = lines[0][1].split(" - ", 1)[-1].strip()
    for _, line in lines[1:]:
        if not line[2:].strip():
            break
        text += " " + line[2:].strip()
    return text


def fields(text):
    """Whether a head's text has a "Cost:" and a "Tested:", or the line that sends to both."""
    return "Cost and tests: see" in text or (COST.search(text) is not None and "Tested:" in text)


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
    if first and not title(lines).endswith("."):
        found.append(f"src/{rel}:1: the title must be one sentence, ending with a full stop before the first blank line")
    text = " ".join(line[2:].strip() for _, line in lines)
    see = SEE.search(text)
    if see:
        target = resolve(see.group(1), source, top)
        if target is None:
            found.append(f"src/{rel}: its head sends to {see.group(1)}, which is not a file")
        elif target.resolve() != source.resolve() and target.is_relative_to(top / "src"):
            target_text = " ".join(line[2:].strip() for _, line in head(target))
            if SEE.search(target_text) or not fields(target_text):
                found.append(f"src/{rel}: its head sends to {see.group(1)}, whose head does not hold "
                             "\"Cost:\" and \"Tested:\" itself")
    if "Cost and tests: see" not in text:
        if not COST.search(text):
            found.append(f"src/{rel}: its head has no \"Cost:\"")
        if "Tested:" not in text:
            found.append(f"src/{rel}: its head has no \"Tested:\"")
        elif not see and not NAMED.search(text[text.index("Tested:"):]):
            found.append(f"src/{rel}: its \"Tested:\" names no file by its path")
    for number, line in lines:
        for name in NAMED.findall(line):
            if resolve(name, source, top) is None and not (top / name).is_dir():
                found.append(f"src/{rel}:{number}: the head names {name}, which is not a file")
    return found


WHOLE = "// a.hpp - what it does.\n//\n// Cost: O(1). Tested: tests/a_test.cpp.\n#pragma once\n"
# (what the case is, the files of a fixture tree, the file checked, a part of the one fault it must
# give, or None for none).
RULES = [
    ("a whole head", {"src/a.hpp": WHOLE}, "src/a.hpp", None),
    ("a source sent to its header", {"src/a.hpp": WHOLE, "src/a.cpp": "// a.cpp - its code.\n//\n"
     "// Cost and tests: see a.hpp.\n"}, "src/a.cpp", None),
    ("no head", {"src/a.hpp": "#pragma once\n"}, "src/a.hpp", "no head"),
    ("another file's name", {"src/a.hpp": WHOLE.replace("a.hpp -", "b.hpp -")}, "src/a.hpp",
     "the first line must be"),
    ("a title with no full stop", {"src/a.hpp": WHOLE.replace("what it does.", "what it does")}, "src/a.hpp",
     "the title must be one sentence"),
    ("no cost", {"src/a.hpp": WHOLE.replace("Cost: O(1). ", "")}, "src/a.hpp", 'no "Cost:"'),
    ("no tests", {"src/a.hpp": WHOLE.replace(" Tested: tests/a_test.cpp.", "")}, "src/a.hpp", 'no "Tested:"'),
    ("tests named by no path", {"src/a.hpp": WHOLE.replace("tests/a_test.cpp", "the suite")}, "src/a.hpp",
     "names no file by its path"),
    ("a test that is gone", {"src/a.hpp": WHOLE.replace("a_test", "gone_test")}, "src/a.hpp",
     "names tests/gone_test.cpp, which is not a file"),
    ("sent to no file", {"src/a.cpp": "// a.cpp - its code.\n//\n// Cost and tests: see a.hpp.\n"}, "src/a.cpp",
     "sends to a.hpp, which is not a file"),
    ("sent to a head without tests", {"src/a.hpp": WHOLE.replace(" Tested: tests/a_test.cpp.", ""),
     "src/a.cpp": "// a.cpp - its code.\n//\n// Cost and tests: see a.hpp.\n"}, "src/a.cpp", "does not hold"),
    ("sent on again", {"src/a.hpp": "// a.hpp - what it does.\n//\n// Cost and tests: see b.hpp.\n",
     "src/b.hpp": WHOLE.replace("a.hpp", "b.hpp"), "src/a.cpp": "// a.cpp - its code.\n//\n"
     "// Cost and tests: see a.hpp.\n"}, "src/a.cpp", "does not hold"),
]


def check_rules():
    """Each rule on a fixture tree of its own: the fault it must give, and none for a whole head."""
    failed = 0
    for what, files, checked, expected in RULES:
        with tempfile.TemporaryDirectory() as folder:
            top = pathlib.Path(folder)
            (top / "tests").mkdir()
            (top / "tests" / "a_test.cpp").write_text("")
            for name, text in files.items():
                (top / name).parent.mkdir(parents=True, exist_ok=True)
                (top / name).write_text(text, encoding="utf-8")
            found = faults(top / checked, top)
        if (expected is None and found) or (expected is not None and (len(found) != 1 or expected not in found[0])):
            print(f"{what}: expected {expected!r}, found {found}")
            failed += 1
    if failed:
        return 1
    print(f"file_heads: each of {len(RULES)} fixture heads gives the fault it must")
    return 0


def main():
    if sys.argv[1:] == ["--rules"]:
        return check_rules()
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
