#!/usr/bin/env python3
"""Every relative link and image in README.md and docs/*.md names a file that
exists, and every #anchor a heading of the file it points into, by GitHub's
rules: the heading's text lower-cased, punctuation dropped, each space a '-',
and a repeated one numbered -1, -2, ... Links in code (fenced blocks, inline
code) are not links. Web addresses (with a scheme) are not checked.

Usage: doc_links_test.py SOURCE-DIR
       doc_links_test.py --installed CMAKE BUILD-DIR DOCDIR
The second form installs the build (cmake --install) into a temporary prefix
and checks the copies there, in DOCDIR (relative to the prefix), where the
links must hold within the installed tree. Prints each broken link and exits 1
if there is one."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            if fenced is None:
                fenced = fence.group(1)
            elif fence.group(1) == fenced:
                fenced = None
            continue
        if fenced is None:
            yield number, line


def without_code(line):
    return re.sub(r"(`+).*?\1", "", line)


def anchor(heading):
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text).replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        for _, line in prose_lines(path.read_text(encoding="utf-8")):
            match = HEADING.match(line)
            if match:
                base = anchor(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                seen.setdefault(base if count == 0 else f"{base}-{count}", 1)
        cache[path] = set(seen)
    return cache[path]


def broken_links(root):
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for document in documents:
        for number, line in prose_lines(document.read_text(encoding="utf-8")):
            for match in LINK.finditer(without_code(line)):
                target = match.group(1)
                if not target or re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                    continue
                where = f"{document.relative_to(root)}:{number}: {target}"
                name, _, fragment = target.partition("#")
                path = (document.parent / name).resolve() if name else document
                if not path.exists():
                    yield f"{where}: no file {name}"
                elif fragment and path.suffix == ".md" and fragment not in anchors(path):
                    yield f"{where}: no heading #{fragment} in {os.path.relpath(path, root.resolve())}"
                elif fragment and path.suffix != ".md":
                    yield f"{where}: an anchor into {name}, which has no headings"


def check(root, where):
    if not (root / "README.md").is_file() or not list((root / "docs").glob("*.md")):
        print(f"no README.md and docs/*.md in {where}")
        return 1
    broken = list(broken_links(root))
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} broken link(s) in {where}")
        return 1
    print(f"every link and anchor in README.md and docs/*.md holds, in {where}")
    return 0


def main():
    if sys.argv[1] != "--installed":
        return check(pathlib.Path(sys.argv[1]), "the source")
    cmake, build, docdir = sys.argv[2:5]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        return check(pathlib.Path(prefix) / docdir, f"the installed {docdir}")


if __name__ == "__main__":
    sys.exit(main())
