#!/usr/bin/env python3
"""Every message that the program can write is in the manual page's
DIAGNOSTICS section, so that a new one cannot go undocumented.

Messages are put together from string literals in src/, so each literal of
the code there (comments left out) must appear in that section's text, and
an action given to a "cannot ACTION FILE: REASON" helper (io_fault,
windows_fault, abandon) as "cannot ACTION ". Left out: literals without a
letter (separators, line ends), #include lines, and literals that are no
message: arguments of __builtin_cpu_supports, asm, assert, static_assert,
snprintf, open and fdopen, a constant-evaluation guard (throw "..."), the
names of the fast paths (Path NAME{"name", ...}) and of the processor's
features (the rows X(feature, "name") of cpu/features.hpp's table). The other way, every
"cannot ACTION" in the messages that the section lists (the tags of its
entries) must be an action of the code.

Usage: manual_messages_test.py SOURCE-DIR. Prints each literal that the page
lacks and exits 1 if there is one."""
import pathlib
import re
import sys

CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
NOT_MESSAGES = {"__builtin_cpu_supports", "asm", "assert", "static_assert", "snprintf", "open", "fdopen", "X"}
ACTION_HELPERS = {"io_fault", "windows_fault", "abandon"}


def literal_value(token):
    return bytes(token[1:-1], "utf-8").decode("unicode_escape")


def innermost_call(before):
    """The name before the innermost bracket still open at the end of `before`, and that bracket."""
    depth = 0
    for at in range(len(before) - 1, -1, -1):
        c = before[at]
        if c in ")}":
            depth += 1
        elif c in "({":
            if depth == 0:
                name = re.search(r"([A-Za-z_]\w*)\s*$", before[:at])
                return (name.group(1) if name else ""), c
            depth -= 1
    return "", ""


def code_literals(source):
    """(file, line, value, innermost call) of each literal of the code in src/."""
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        text = path.read_text(encoding="utf-8")
        # The code with comments and literals blanked, to find the calls around a literal.
        blank = CODE.sub(lambda m: " " * len(m.group(0)) if not m.group(0).startswith('"') else
                         '"' + "_" * (len(m.group(0)) - 2) + '"', text)
        for match in CODE.finditer(text):
            token = match.group(0)
            if not token.startswith('"'):
                continue
            line_start = text.rfind("\n", 0, match.start()) + 1
            if text[line_start:match.start()].lstrip().startswith("#"):
                continue
            before = blank[line_start:match.start()]
            call, bracket = innermost_call(before)
            line = text.count("\n", 0, match.start()) + 1
            yield path.relative_to(source.parent), line, literal_value(token), call, bracket, before


def is_message(value, call, bracket, before):
    if not re.search(r"[A-Za-z]", value):
        return False
    if bracket == "(" and call in NOT_MESSAGES:
        return False
    if re.search(r"\bthrow\s*$", before):
        return False
    if bracket == "{" and re.search(r"\bPath\s+[\w:]+\s*\{\s*$", before):
        return False
    return True


def plain(troff):
    """The text of man(7) source, without requests, fonts and escapes."""
    lines = []
    for line in troff.splitlines():
        if line.startswith((".", "'")):
            request, _, rest = line[1:].partition(" ")
            words = re.findall(r'"((?:[^"]|"")*)"|(\S+)', rest)
            words = [quoted.replace('""', '"') if quoted or not bare else bare for quoted, bare in words]
            joiner = "" if re.fullmatch(r"[BIR][BIR]", request) else " "
            line = joiner.join(words)
        lines.append(line)
    text = "\n".join(lines)
    for escape, value in ((r"\(dq", '"'), (r"\(+-", "+-"), (r"\e", "\\"), (r"\-", "-"), (r"\ ", " "), (r"\&", "")):
        text = text.replace(escape, value)
    text = re.sub(r"\\f[BIRP]", "", text)
    return re.sub(r"\s+", " ", text)


def main():
    root = pathlib.Path(sys.argv[1])
    page = (root / "man" / "zelk-80.1.in").read_text(encoding="utf-8")
    section = re.search(r"^\.SH DIAGNOSTICS\n(.*?)^\.SH ", page, re.S | re.M)
    if not section:
        print("man/zelk-80.1.in has no DIAGNOSTICS section")
        return 1
    diagnostics = plain(section.group(1))
    missing, actions, parts = [], set(), []
    for path, line, value, call, bracket, before in code_literals(root / "src"):
        if not is_message(value, call, bracket, before):
            continue
        if bracket == "(" and call in ACTION_HELPERS:
            actions.add(value)
            wanted = f"cannot {value} "
        else:
            wanted = re.sub(r"\s+", " ", value).strip()
            parts.append(value)
        if wanted not in diagnostics:
            missing.append(f"{path}:{line}: {wanted!r} is in no message of the manual page's DIAGNOSTICS")
    # The messages that the section lists: the tag of each entry, the line after .TP or .TQ.
    forms = plain("\n".join(re.findall(r"^\.T[PQ]\n(.*)$", section.group(1), re.M)))
    stale = [f"the manual page's DIAGNOSTICS list 'cannot {action}', which src/ makes nowhere"
             for action in sorted(set(re.findall(r"\bcannot (write to|\w+) ", forms)))
             if action not in actions and not any(f"cannot {action} " in part for part in parts)]
    for problem in missing + stale:
        print(problem)
    if missing or stale:
        return 1
    print(f"every message part of src/ is in the manual page's DIAGNOSTICS (actions: {', '.join(sorted(actions))})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
