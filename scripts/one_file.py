#!/usr/bin/env python3
"""one_file.py - writes zelk-80.cpp, the whole program in one source file, from src/.

Judges and graders compile one file with one plain command; the program is
developed as the tree under src/. This joins the tree into one translation
unit, and refuses a tree whose one file would be another program than the
CMake build, which compiles each source by itself (docs/layout.md, "The one
file", gives the rules and their reasons).

It reads each file as the compiler's first phases do (line splices, both kinds
of comment, string, character and raw string literals; a directive is a line
whose first token is #), and takes every include, #if, #define and #pragma
once from that reading, never from a comment or a literal. Includes are
resolved as the compiler resolves them: beside the including file, then in
src/. It writes a head that lists what the file holds; the guard of the tree
(the #error group of src/compat.hpp), whose #else holds the rest; every header
read once (#pragma once or an include guard) once, outside any #if, in the
order the sources first include them; every source in the order of
src/sources.txt, and src/main.cpp last. A header read at each include (the code
shared by the reader paths) is pasted wherever it is included.

It walks each source's includes as the compiler does, on each platform, and the
one file likewise, and refuses, naming the file, the line and what the compiler
would see: an #include it cannot follow; #if and #endif that do not pair within
a file; a header read once first reached inside an #if, a namespace or a block;
a header read at each include pasted twice into one namespace; a macro left
defined unless guarded by #ifndef; a macro use that would see another
definition, or none, in the one file than in a source's own translation unit;
an anonymous namespace, `static` or `using` of a source, and an anonymous
namespace or `static` of a header, in a namespace that other files open too,
or in a header read once that two sources include; a name in such a namespace
that a source declares and no header does, or two headers declare otherwise; a
source in src/ that src/sources.txt does not list, or a listed one missing.

Usage (from anywhere):
  python3 scripts/one_file.py                    writes zelk-80.cpp at the top of the repository
  python3 scripts/one_file.py --output FILE      writes FILE instead
  python3 scripts/one_file.py --output FILE --check COMMITTED
                                                 also fails when FILE differs from COMMITTED
  python3 scripts/one_file.py --root DIR ...     joins DIR/src instead (tests' fixture trees)
Cost: each file read and split into tokens once, each source's includes walked once per platform;
0.2 s on the tree. Tested: tests/one_file_test.py (each refusal, and trees that it must join as
the compiler reads them, compiled and run beside their separate build), the CTest test
one_file_current (the committed file is what this makes), the unit and end-to-end tests run
against the one file (tests/CMakeLists.txt), and .ci/one-file (its compilers and standards).
"""

import argparse
import bisect
import os
import pathlib
import re
import sys
import textwrap

COMMAND = "python3 scripts/one_file.py"
PLATFORM_GUARDS = {"posix": "!defined(_WIN32)", "windows": "defined(_WIN32)"}
PLATFORMS = ("posix", "windows")


class Refusal(Exception):
    pass


def refuse(message):
    raise Refusal("one_file.py: " + message)


# ---- The text as the compiler's first phases read it -------------------------------------------

class Token:
    __slots__ = ("kind", "text", "line", "spaced")

    def __init__(self, kind, text, line, spaced):
        self.kind = kind  # "id", "number", "literal", "header" (<...> or "..." of an #include), "punct"
        self.text = text
        self.line = line  # the physical line it starts on, from 1
        self.spaced = spaced  # white space or a comment before it on its line


class Line:
    """One logical line: whole physical lines first..last, its tokens, and whether it is a directive."""
    __slots__ = ("first", "last", "tokens", "directive")

    def __init__(self, first, last, tokens):
        self.first, self.last, self.tokens = first, last, tokens
        self.directive = bool(tokens) and tokens[0].text in ("#", "%:")


PUNCTUATORS = sorted("""<=> ->* ... <<= >>= :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= ## %: .*
    { } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #""".split(), key=len, reverse=True)
SPLICE = re.compile(r"\\[ \t]*\n")  # as GCC and clang read it, blanks after the backslash included
IDENTIFIER = re.compile(r"[A-Za-z_$\x80-\U0010ffff][\w$\x80-\U0010ffff]*")
PP_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|'[\w]|[\w.])*")
RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")
LITERAL_PREFIXES = ("u8", "u", "U", "L")
INCLUDES = ("include", "include_next", "import")


def read_lines(text, where):
    """text's logical lines. where(line) names a place for a refusal."""
    # Phase 2 drops each backslash-newline; keep[j] is the index in text of the j-th character left.
    pieces, keep, start = [], [], 0
    for splice in SPLICE.finditer(text):
        pieces.append(text[start:splice.start()])
        keep.extend(range(start, splice.start()))
        start = splice.end()
    pieces.append(text[start:])
    keep.extend(range(start, len(text)))
    keep.append(len(text))
    s = "".join(pieces)
    newlines = [i for i, c in enumerate(text) if c == "\n"]

    def line_at(j):
        return bisect.bisect_right(newlines, keep[j] - 1) + 1

    lines, tokens = [], []
    first = 1
    spaced = False
    j, n = 0, len(s)
    while j < n:
        c = s[j]
        if c == "\n":
            last = line_at(j)
            lines.append(Line(first, last, tokens))
            tokens, first, spaced = [], last + 1, False
            j += 1
            continue
        if c in " \t\r\v\f":
            spaced = True
            j += 1
            continue
        if s.startswith("//", j):
            end = s.find("\n", j)
            j = n if end < 0 else end
            spaced = True
            continue
        if s.startswith("/*", j):
            end = s.find("*/", j + 2)
            if end < 0:
                refuse(f"{where(line_at(j))}: a /* comment that the file does not close")
            j = end + 2
            spaced = True
            continue
        line = line_at(j)
        header = (len(tokens) == 2 and tokens[0].text in ("#", "%:") and tokens[1].text in INCLUDES) or \
                 (len(tokens) >= 2 and tokens[-1].text == "(" and tokens[-2].text == "__has_include")
        if header and c in "<\"":
            end = s.find(">" if c == "<" else '"', j + 1)
            stop = s.find("\n", j)
            if end >= 0 and (stop < 0 or end < stop):
                tokens.append(Token("header", s[j:end + 1], line, spaced))
                j, spaced = end + 1, False
                continue
        word = IDENTIFIER.match(s, j)
        if word:
            k = word.end()
            text_of = word.group(0)
            if text_of in RAW_PREFIXES and s.startswith('"', k):
                j = raw_string(text, s, keep, k, where, line)
                tokens.append(Token("literal", s[word.start():j], line, spaced))
                spaced = False
                continue
            if text_of in LITERAL_PREFIXES and k < n and s[k] in "\"'":
                j = quoted(s, k)
                tokens.append(Token("literal", s[word.start():j], line, spaced))
                spaced = False
                continue
            tokens.append(Token("id", text_of, line, spaced))
            j, spaced = k, False
            continue
        number = PP_NUMBER.match(s, j)
        if number:
            tokens.append(Token("number", number.group(0), line, spaced))
            j, spaced = number.end(), False
            continue
        if c in "\"'":
            end = quoted(s, j)
            tokens.append(Token("literal", s[j:end], line, spaced))
            j, spaced = end, False
            continue
        punct = next((p for p in PUNCTUATORS if s.startswith(p, j)), c)
        tokens.append(Token("punct", punct, line, spaced))
        j, spaced = j + len(punct), False
    if text and not text.endswith("\n"):
        lines.append(Line(first, len(newlines) + 1, tokens))
    return lines


def quoted(s, j):
    """The end of the string or character literal whose quote is s[j], with its suffix; at the line's end if open."""
    quote, k, n = s[j], j + 1, len(s)
    while k < n and s[k] != quote and s[k] != "\n":
        k += 2 if s[k] == "\\" else 1
    if k < n and s[k] == quote:
        k += 1
        suffix = IDENTIFIER.match(s, k)
        if suffix:
            k = suffix.end()
    return min(k, n)


def raw_string(text, s, keep, k, where, line):
    """The end in s of the raw string whose opening quote is s[k]: its body is read in text, splices and all."""
    opening = keep[k]
    paren = text.find("(", opening)
    delimiter = text[opening + 1:paren] if paren >= 0 else ""
    if paren < 0 or len(delimiter) > 16 or any(c in delimiter for c in " ()\\\t\v\f\n"):
        refuse(f"{where(line)}: a raw string literal without a delimiter and ( that the compiler takes")
    close = text.find(")" + delimiter + '"', paren + 1)
    if close < 0:
        refuse(f"{where(line)}: a raw string literal that the file does not close")
    end = bisect.bisect_left(keep, close + len(delimiter) + 2)
    suffix = IDENTIFIER.match(s, end)
    return suffix.end() if suffix else end


def spell(tokens):
    """Tokens as one would write them: a space only between two words."""
    out = ""
    for token in tokens:
        if out and token.kind in ("id", "number") and (out[-1].isalnum() or out[-1] in "_$"):
            out += " "
        out += token.text
    return out


# ---- One file of src/: its directives -----------------------------------------------------------

class Directive:
    __slots__ = ("line", "name", "args", "ifs", "index")

    def __init__(self, line, name, args, ifs, index):
        self.line = line  # its Line
        self.name = name  # "include", "define", "if", ... ("" for a lone #)
        self.args = args  # the tokens after the name
        self.ifs = ifs  # the #if directives of this file open around it, outermost first
        self.index = index  # its place among the file's logical lines


class Include:
    __slots__ = ("directive", "target")

    def __init__(self, directive, target):
        self.directive = directive
        self.target = target  # the project file it names, None for a system header


class Define:
    __slots__ = ("file", "directive", "name", "body", "guard")

    def __init__(self, file, directive, name, body, guard):
        self.file, self.directive, self.name, self.body = file, directive, name, body
        self.guard = guard  # the #ifndef NAME (or #if !defined NAME) directly around it, else None

    def __str__(self):
        return f"defined by `#define {self.name}{' ' + self.body if self.body else ''}` ({self.file.rel}:{self.directive.line.first})"


CONDITIONALS_OPEN = ("if", "ifdef", "ifndef")
CONDITIONALS_MORE = ("elif", "elifdef", "elifndef", "else")


class SourceFile:
    def __init__(self, tree, path):
        self.path = path
        self.rel = tree.rel(path)
        text = path.read_text()
        self.physical = text.split("\n")
        if text.endswith("\n"):
            self.physical.pop()
        self.lines = read_lines(text, lambda number: f"{self.rel}:{number}")
        self.directives = []
        self.directive_at = {}  # logical line index -> Directive
        self.closing = {}  # #if directive -> its #endif
        self.branches = {}  # #if directive -> its #elif and #else
        self.includes = {}  # logical line index -> Include
        self.defines = []
        self.undefs = []  # (name, Directive)
        self.once = False
        open_ifs = []
        for index, line in enumerate(self.lines):
            if not line.directive:
                continue
            tokens = line.tokens
            name = tokens[1].text if len(tokens) > 1 and tokens[1].kind == "id" else ""
            args = tokens[2:] if name else tokens[1:]
            if name in ("endif",) + CONDITIONALS_MORE and not open_ifs:
                refuse(f"{self.rel}:{line.first}: an #{name} without an #if of its own file")
            if name == "endif":
                opening = open_ifs.pop()
            directive = Directive(line, name, args, tuple(open_ifs), index)
            self.directives.append(directive)
            self.directive_at[index] = directive
            if name == "endif":
                self.closing[opening] = directive
            elif name in CONDITIONALS_MORE:
                self.branches[open_ifs[-1]].append(directive)
            elif name in CONDITIONALS_OPEN:
                open_ifs.append(directive)
                self.branches[directive] = []
            elif name in INCLUDES:
                self.includes[index] = Include(directive, tree.resolve(self, directive))
            elif name == "define" and args and args[0].kind == "id":
                self.defines.append(Define(self, directive, args[0].text, define_body(args), self.guard_of(directive, args[0].text)))
            elif name == "undef" and args and args[0].kind == "id":
                self.undefs.append((args[0].text, directive))
            elif name == "pragma" and [t.text for t in args] == ["once"] and not open_ifs:
                self.once = True
        if open_ifs:
            refuse(f"{self.rel}:{open_ifs[-1].line.first}: an #if that its own file does not close")
        self.guard = None if self.once else self.include_guard()
        self.title = title_of(self.physical)

    @staticmethod
    def guard_of(directive, name):
        if not directive.ifs:
            return None
        around = directive.ifs[-1]
        return around if tests_not_defined(around) == name else None

    def include_guard(self):
        """The macro of a classic include guard around the whole file, else None."""
        full = [line for line in self.lines if line.tokens]
        if len(full) < 3 or not (full[0].directive and full[1].directive):
            return None
        opening = next(d for d in self.directives if d.line is full[0])
        define = next(d for d in self.directives if d.line is full[1])
        name = tests_not_defined(opening)
        if name is None or define.name != "define" or not define.args or define.args[0].text != name:
            return None
        return name if self.closing[opening].line is full[-1] else None

    @property
    def single(self):
        """Whether the compiler reads this file once per translation unit however often it is included."""
        return self.once or self.guard is not None


def define_body(args):
    """A #define's parameters and replacement, spelt for comparing one definition with another."""
    if len(args) > 1 and args[1].text == "(" and not args[1].spaced:
        close = next(i for i, t in enumerate(args) if t.text == ")")
        return spell(args[1:close + 1]) + " " + " ".join(t.text for t in args[close + 1:])
    return " ".join(t.text for t in args[1:])


def tests_not_defined(directive):
    """NAME when the directive is #ifndef NAME or #if !defined NAME, else None."""
    texts = [t.text for t in directive.args]
    if directive.name == "ifndef" and len(texts) == 1:
        return texts[0]
    if directive.name == "if" and texts[:2] == ["!", "defined"]:
        rest = texts[2:]
        if len(rest) == 1:
            return rest[0]
        if len(rest) == 3 and rest[0] == "(" and rest[2] == ")":
            return rest[1]
    return None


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


# ---- The tree ------------------------------------------------------------------------------------

class Tree:
    """The repository being joined: its src/, its list of sources, its version and the files read."""

    def __init__(self, top):
        self.top = top
        self.src = top / "src"
        self.files = {}
        self.sources = self.listed_sources()

    def rel(self, path):
        return path.relative_to(self.top).as_posix()

    def file(self, path):
        if path not in self.files:
            self.files[path] = SourceFile(self, path)
        return self.files[path]

    def version(self):
        text = (self.top / "CMakeLists.txt").read_text()
        match = re.search(r"project\(\s*zelk-80\s+VERSION\s+([0-9.]+)", text)
        if not match:
            refuse("no version in CMakeLists.txt's project()")
        return match.group(1)

    def listed_sources(self):
        """(path, platform) for each line of src/sources.txt, then src/main.cpp with none."""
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
            found.append((path, match.group(1)))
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
        return [(path.resolve(), platform) for path, platform in found] + [(main.resolve(), None)]

    def resolve(self, including, directive):
        """The project file an #include names, None for a system header; refuses what it cannot follow."""
        where = f"{including.rel}:{directive.line.first}"
        written = including.physical[directive.line.first - 1].strip()
        if directive.name != "include":
            refuse(f"{where}: an #{directive.name}, which this does not follow: #include the file")
        args = directive.args
        if not args or args[0].kind != "header":
            refuse(f'{where}: an #include that names no file by "..." or <...>: {written}')
        if len(args) > 1:
            refuse(f"{where}: tokens after the file that an #include names ({spell(args[1:])}): the compiler "
                   "warns and ignores them, and the one file would drop them with the line")
        name = args[0].text[1:-1]
        if args[0].text.startswith("<"):
            if (self.src / name).is_file():
                refuse(f"{where}: includes the project's {name} as <...>: include it as \"...\" (rooted at src/)")
            return None
        # As the compiler looks: beside the including file, then in the include path (src/).
        for folder in (including.path.parent, self.src):
            candidate = pathlib.Path(os.path.normpath(folder / name))
            if candidate.is_file():
                resolved = candidate.resolve()
                if self.src not in resolved.parents:
                    refuse(f"{where}: includes {name}, which is {os.path.relpath(resolved, self.top)}, outside src/")
                return resolved
        beside = self.rel(including.path.parent)
        refuse(f"{where}: includes {name}, which is neither in {beside}/ nor under src/")


# ---- Namespaces, as the compiler's scopes: what each file declares where -------------------------

SPECIFIER_PARENS = {"decltype", "alignas", "__attribute__", "__declspec", "noexcept", "sizeof", "alignof",
                    "static_assert", "requires", "__has_include"}
CLASS_KEYS = ("class", "struct", "union", "enum")
TYPE_WORDS = {"void", "bool", "char", "char8_t", "char16_t", "char32_t", "wchar_t", "short", "int", "long",
              "signed", "unsigned", "float", "double", "auto"}
CV = {"const", "volatile"}


class Decl:
    __slots__ = ("file", "line", "scope", "name", "key", "shown")

    def __init__(self, file, line, scope, name, key, shown):
        self.file, self.line, self.scope, self.name, self.key, self.shown = file, line, scope, name, key, shown


class Unit:
    """A source, or a header read once, with what it pastes inline: the tokens the compiler reads at one place.

    Scans them for namespaces: opened (scope tuples, "" for an anonymous one), declarations at
    namespace scope, `static`, `using` and anonymous namespaces there, and the scope at each #include."""

    def __init__(self, tree, root):
        self.tree = tree
        self.root = root.path
        self.opened = set()
        self.decls = []
        self.events = []  # (file, line, kind, scope): "anonymous", "static", "using"
        self.scope_at = {}  # include chain -> (scope, inside a block or class)
        self.stack = []  # ("ns", names) or ("body",) or ("extern",)
        self.statement = []  # the tokens of the declaration being read, at namespace scope
        self.bodies = 0  # how deep in the braces of a function, class or initializer
        self.role = None  # what the outermost of those braces is (brace_role)
        self.walk(root, ())
        if self.statement:
            self.declare(self.statement)

    def walk(self, file, chain):
        for index, line in enumerate(file.lines):
            if not line.directive:
                for token in line.tokens:
                    self.take(file, token)
                continue
            include = file.includes.get(index)
            if include is None or include.target is None:
                continue
            site = chain + ((file.path, line.first),)
            self.scope_at[site] = (self.scope(), self.bodies > 0)
            target = self.tree.file(include.target)
            if not target.single:
                self.walk(target, site)

    def scope(self):
        return tuple(name for entry in self.stack if entry[0] == "ns" for name in entry[1])

    def take(self, file, token):
        text = token.text
        if self.bodies:
            if text == "{":
                self.bodies += 1
            elif text == "}":
                self.bodies -= 1
                if self.bodies == 0:
                    self.closed_body()
            return
        if text == "{":
            role = brace_role(self.statement)
            if role == "namespace":
                names = [t.text for t in self.statement if t.kind == "id" and t.text not in ("namespace", "inline")]
                names = tuple(n for part in names for n in part.split("::")) or ("",)
                self.opened.add(self.scope() + names)
                if names == ("",):
                    self.events.append((self.statement[0].file, self.statement[0].token.line, "anonymous", self.scope()))
                self.stack.append(("ns", names))
                self.statement = []
            elif role == "extern":
                self.stack.append(("extern",))
                self.statement = []
            else:
                self.statement.append(Held(file, token))
                self.role = role
                self.bodies = 1
            return
        if text == "}":
            if self.statement:
                self.declare(self.statement)
                self.statement = []
            if self.stack:
                self.stack.pop()
            return
        self.statement.append(Held(file, token))
        if text == ";":
            self.declare(self.statement)
            self.statement = []

    def closed_body(self):
        self.statement.append(Held(self.statement[-1].file, Token("punct", "}", self.statement[-1].token.line, False)))
        if self.role == "function":
            self.declare(self.statement)
            self.statement = []

    def declare(self, held):
        scope = self.scope()
        for decl in declarations(held, scope):
            if decl == "static":
                self.events.append((held[0].file, held[0].token.line, "static", scope))
            elif decl == "using":
                self.events.append((held[0].file, held[0].token.line, "using", scope))
            else:
                self.decls.append(decl)


class Held:
    """A token with the file it is read from (a header pasted into a unit has its own)."""
    __slots__ = ("file", "token", "text", "kind")

    def __init__(self, file, token):
        self.file, self.token, self.text, self.kind = file, token, token.text, token.kind


def skip_balanced(tokens, i, opening, closing):
    depth = 0
    while i < len(tokens):
        if tokens[i].text == opening:
            depth += 1
        elif tokens[i].text == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(tokens, i):
    """The index after the template argument list that opens at tokens[i] ("<")."""
    depth = 0
    while i < len(tokens):
        text = tokens[i].text
        if text == "<":
            depth += 1
        elif text in (">", ">>"):
            depth -= len(text)
            if depth <= 0:
                return i + 1
        elif text in ("(", "{", "["):
            i = skip_balanced(tokens, i, text, {"(": ")", "{": "}", "[": "]"}[text]) - 1
        i += 1
    return i


def skip_attributes(tokens, i):
    while i < len(tokens):
        text = tokens[i].text
        if text == "[" and i + 1 < len(tokens) and tokens[i + 1].text == "[":
            i = skip_balanced(tokens, i, "[", "]")
        elif text in ("alignas", "__attribute__", "__declspec") and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            i = skip_balanced(tokens, i + 1, "(", ")")
        else:
            return i
    return i


def brace_role(held):
    """What a { opens after this statement at namespace scope: a namespace, extern "C", a class, an initializer, a body."""
    texts = [h.text for h in held]
    if texts[:1] == ["namespace"] or texts[:2] == ["inline", "namespace"]:
        return "namespace"
    if texts[:1] == ["extern"] and len(texts) == 2 and held[1].kind == "literal":
        return "extern"
    i = skip_attributes(held, 0)
    if i < len(held) and held[i].text == "template" and i + 1 < len(held) and held[i + 1].text == "<":
        i = skip_attributes(held, skip_angles(held, i + 1))
    paren = None
    while i < len(held):
        text = held[i].text
        if text == "=":
            return "initializer"
        if text in CLASS_KEYS and paren is None:
            return "class"
        if text == "(":
            if paren is None and not (i > 0 and held[i - 1].text in SPECIFIER_PARENS):
                paren = i
            i = skip_balanced(held, i, "(", ")")
            continue
        if text == "{":  # a member's initializer that closed before this one
            i = skip_balanced(held, i, "{", "}")
            continue
        if text == ":" and paren is not None:
            # After a constructor's initializers: a { right after a member's name initializes it.
            return "initializer" if held[-1].kind == "id" or held[-1].text == ">" else "function"
        i += 1
    return "function" if paren is not None else "initializer"


def declarations(held, scope):
    """What one statement at namespace scope declares: Decls, and "static" or "using" where it has them."""
    i = skip_attributes(held, 0)
    if i >= len(held):
        return []
    found = []
    template = False
    if held[i].text == "template":
        if i + 1 >= len(held) or held[i + 1].text != "<":
            return []  # an explicit instantiation
        i = skip_attributes(held, skip_angles(held, i + 1))
        template = True
    if i >= len(held):
        return []
    first = held[i]
    texts = [h.text for h in held]
    if first.text in ("static_assert", ";", "friend"):
        return []
    if first.text == "using":
        found.append("using")
        if i + 1 < len(held) and held[i + 1].text == "namespace":
            return found
        if "=" in texts[i:]:
            name = held[i + 1]
            return found + [Decl(name.file, name.token.line, scope, name.text, ("type", name.text), name.text)]
        names = [h for h in held[i + 1:] if h.kind == "id"]
        if names:
            name = names[-1]
            found.append(Decl(name.file, name.token.line, scope, name.text,
                              ("using", spell([h.token for h in held[i + 1:-1]])), name.text))
        return found
    if first.text == "namespace":  # an alias
        if i + 1 < len(held) and held[i + 1].kind == "id":
            name = held[i + 1]
            found.append(Decl(name.file, name.token.line, scope, name.text, ("namespace", name.text), name.text))
        return found
    if first.text == "extern" and i + 1 < len(held) and held[i + 1].kind == "literal":
        i += 2
    if first.text == "typedef":
        name = next((h for h in reversed(held) if h.kind == "id"), None)
        pointer = [k for k in range(len(held) - 2) if held[k].text == "(" and held[k + 1].text == "*"]
        if pointer and held[pointer[0] + 2].kind == "id":
            name = held[pointer[0] + 2]
        if name is not None:
            found.append(Decl(name.file, name.token.line, scope, name.text, ("type", name.text), name.text))
        return found
    # A class, struct, union or enum of a name; `struct stat st;` declares st.
    j = i
    while j < len(held) and held[j].text in ("static", "inline", "constexpr", "typedef", "extern"):
        j += 1
    if j < len(held) and held[j].text in CLASS_KEYS:
        k = skip_attributes(held, j + 1 + (held[j].text == "enum" and j + 1 < len(held)
                                            and held[j + 1].text in ("class", "struct")))
        if k < len(held) and held[k].kind == "id":
            after = held[k + 1].text if k + 1 < len(held) else ";"
            if after in ("{", ";", ":", "final", "<"):
                name = held[k]
                found.append(Decl(name.file, name.token.line, scope, name.text, ("type", name.text), name.text))
                return found + (["static"] if "static" in texts[i:j] else [])
            i = k + 1
        elif k < len(held) and held[k].text == "{":
            i = skip_balanced(held, k, "{", "}")
        else:
            return found
    # A function or a variable: the declarator's name is the word before its ( or its = { [ ; ,
    k = i
    name_at = None
    while k < len(held):
        text = held[k].text
        if text == "<" and k > i and held[k - 1].kind == "id":
            k = skip_angles(held, k)
            continue
        if text == "operator":
            end = k + 1
            while end < len(held) and held[end].text != "(":
                end += 1
            if end + 1 < len(held) and held[end + 1].text == ")" and held[k + 1].text == "(":
                end += 2
                while end < len(held) and held[end].text != "(":
                    end += 1
            name_at = (k, end)
            k = end
            break
        if text == "(" and k > i and held[k - 1].text in SPECIFIER_PARENS:
            k = skip_balanced(held, k, "(", ")")
            continue
        if text in ("(", "=", "{", "[", ";", ",", ":"):
            if k > i and held[k - 1].kind == "id":
                name_at = (k - 1, k)
            break
        k += 1
    if name_at is None:
        return found
    start, paren = name_at
    qualified = start > i and held[start - 1].text in ("::", "~")  # a destructor is a member
    name = "".join(h.text for h in held[start:paren])
    specifiers = texts[i:start]
    if "static" in specifiers:
        found.append("static")
    if qualified or (not specifiers and paren < len(held) and "->" in texts[paren:] and template):
        return found  # a definition of what is declared elsewhere, or a deduction guide
    holder = held[start]
    if paren < len(held) and held[paren].text == "(":
        close = skip_balanced(held, paren, "(", ")")
        parameters = parameter_types(held[paren + 1:close - 1])
        shown = f"{name}({', '.join(parameters)})"
        found.append(Decl(holder.file, holder.token.line, scope, name, ("function", name, tuple(parameters)), shown))
    else:
        found.append(Decl(holder.file, holder.token.line, scope, name, ("variable", name), name))
    return found


def parameter_types(held):
    """Each parameter's type, spelt alike in a declaration and a definition: no name, default or top-level const."""
    parameters, current, depth = [], [], 0
    for h in held:
        if h.text in ("(", "[", "{", "<"):
            depth += 1
        elif h.text in (")", "]", "}", ">"):
            depth -= 1
        elif h.text == ">>":
            depth -= 2
        if h.text == "," and depth == 0:
            parameters.append(current)
            current = []
        else:
            current.append(h)
    if current:
        parameters.append(current)
    types = []
    for parameter in parameters:
        tokens = [h.token for h in parameter]
        tokens = tokens[skip_attributes(parameter, 0):]
        equals = next((k for k, t in enumerate(tokens) if t.text == "="), None)
        if equals is not None:
            tokens = tokens[:equals]
        for k in range(len(tokens) - 1, 0, -1):
            t, before = tokens[k], tokens[k - 1]
            after = tokens[k + 1].text if k + 1 < len(tokens) else None
            if (t.kind == "id" and t.text not in TYPE_WORDS | CV and after in (None, "[", ")")
                    and before.text not in {"::", "(", "struct", "class", "enum", "union", "typename"} | CV):
                tokens = tokens[:k] + tokens[k + 1:]
                break
        if not any(t.text in ("*", "&", "&&", "[", "(") for t in tokens):
            tokens = [t for t in tokens if t.text not in CV]
        elif tokens and tokens[-1].text in CV:
            tokens = tokens[:-1]
        spelt = spell(tokens)
        if spelt and spelt != "void":
            types.append(spelt)
    return types


# ---- What the compiler reads in each translation unit, and in the one file ------------------------

class Walk:
    """One translation unit's files in the compiler's order, with the macros in force at each use.

    Each use of a macro that the tree defines is kept with the definition in force there, keyed by
    where it is read (the file read once that holds it, the includes that pasted it there, its file
    and line), so that the CMake build's translation units and the one file can be compared use by use."""

    def __init__(self, tree, macros, source=None, first_read=None):
        self.tree = tree
        self.macros = macros  # the names the tree #defines
        self.source = source
        self.first_read = first_read  # called at the include where each header read once is first reached
        self.reached = set()  # the headers read once so far
        self.defined = {}  # name -> the Define in force
        self.seen = {}  # (root, chain, path, line, name) -> the Define in force there, or None

    def header(self, file):
        """Reads a header read once, unless this translation unit has read it already."""
        if file.path not in self.reached:
            self.reached.add(file.path)
            self.run(file, file.path, (), ())

    def run(self, file, root, chain, around):
        """Reads file, pasted at chain into root; around holds the #if directives open around that place."""
        for index, line in enumerate(file.lines):
            if not line.directive:
                for token in line.tokens:
                    if token.kind == "id" and token.text in self.macros:
                        self.seen.setdefault((root, chain, file.path, line.first, token.text), self.defined.get(token.text))
                continue
            directive = file.directive_at[index]
            if directive.name in CONDITIONALS_OPEN + ("elif", "elifdef", "elifndef"):
                guarded = tests_not_defined(directive)
                for token in directive.args:
                    if token.kind != "id" or token.text not in self.macros:
                        continue
                    if token.text == guarded and any(d.guard is directive for d in file.defines):
                        continue  # the test of `#ifndef NAME #define NAME`: the uses after it are compared
                    self.seen.setdefault((root, chain, file.path, line.first, token.text), self.defined.get(token.text))
            elif directive.name == "define":
                define = next(d for d in file.defines if d.directive is directive)
                if define.guard is None or define.name not in self.defined:
                    self.defined[define.name] = define
            elif directive.name == "undef" and directive.args:
                self.defined.pop(directive.args[0].text, None)
            elif index in file.includes and file.includes[index].target is not None:
                target = self.tree.file(file.includes[index].target)
                site = chain + ((file.path, line.first),)
                inside = around + tuple((file, d) for d in directive.ifs)
                if not target.single:
                    self.run(target, root, site, inside)
                elif target.path not in self.reached:
                    if self.first_read is not None:
                        self.first_read(self, file, directive, target, root, site, inside)
                    self.header(target)


class Joiner:
    """Writes the one file's body: the headers read once, then the sources, each once, in order.

    A header that only a posix: or windows: source reaches goes inside that source's #if."""

    def __init__(self, tree, units, macros):
        self.tree = tree
        self.units = units
        self.macros = macros
        self.out = []
        self.parts = []  # (index in out, rel, title, depth) of each file pasted
        self.pasted = {None: set()} | {platform: set() for platform in PLATFORMS}
        self.system_seen = set()
        self.guards = []  # (file, the guard's lines), hoisted to the head
        self.inline_sites = {}  # (header, scope, platform) -> the include that pasted it there

    def header(self, file, platform, depth):
        """Pastes a header read once, unless it is already where platform's build reads it."""
        if file.path in self.pasted[None] or file.path in self.pasted[platform]:
            return
        self.pasted[platform].add(file.path)
        self.paste(file, platform, depth, file.path, (), 0)

    def paste(self, file, platform, depth, root, chain, nesting):
        """Appends file's lines, pasted at chain into root under depth #if groups."""
        self.parts.append((len(self.out), file.rel, file.title, nesting))
        self.out.append(f"// ---- {file.rel} ----")
        hoisted = self.hoist(file) if platform is None and depth == 0 and not chain else set()
        for index, line in enumerate(file.lines):
            if index in hoisted:
                continue
            if not line.directive:
                self.out.extend(file.physical[line.first - 1:line.last])
                continue
            directive = file.directive_at[index]
            opened = depth + len(directive.ifs)
            if directive.name == "pragma" and [t.text for t in directive.args] == ["once"]:
                continue
            include = file.includes.get(index)
            if include is not None and include.target is not None:
                target = self.tree.file(include.target)
                site = chain + ((file.path, line.first),)
                if target.single:
                    self.header(target, platform, opened)
                else:
                    self.inline(file, line, target, self.units[root].scope_at[site], platform)
                    self.paste(target, platform, opened, root, site, nesting + 1)
                continue
            if include is not None and opened == 0:
                if directive.args[0].text in self.system_seen:
                    continue
                self.system_seen.add(directive.args[0].text)
            self.out.extend(file.physical[line.first - 1:line.last])
        self.out.append(f"// ---- end of {file.rel} ----")

    def inline(self, file, line, target, scope, platform):
        """Refuses a header with neither #pragma once nor a guard pasted twice into one namespace."""
        names, in_block = scope
        if in_block:
            return
        for view in PLATFORMS if platform is None else (platform,):
            key = (target.path, names, view)
            if key in self.inline_sites:
                refuse(f"{file.rel}:{line.first}: includes {target.rel}, which has neither #pragma once nor an "
                       f"include guard, into {shown_scope(names)}, as {self.inline_sites[key]} does: in the one "
                       "translation unit it is pasted there twice, and what it defines is defined twice; give it "
                       "#pragma once")
            self.inline_sites[key] = f"{file.rel}:{line.first}"

    def hoist(self, file):
        """The lines of file's guards, taken out: #if groups at its top level, each branch an #error, no #else.

        Their conditions test only what the compiler defines, so they mean at the head what they
        meant in the file, and the rest of the one file goes under their #else."""
        taken = set()
        for opening in (d for d in file.directives if d.name in CONDITIONALS_OPEN and not d.ifs):
            branches = file.branches[opening]
            closing = file.closing[opening]
            if any(d.name != "elif" for d in branches):
                continue
            markers = [opening.index] + [d.index for d in branches] + [closing.index]
            inside = [file.directive_at.get(k) for k in range(opening.index + 1, closing.index)
                      if file.lines[k].tokens and k not in markers]
            if any(d is None or d.name != "error" for d in inside):
                continue
            if any(not any(start < d.index < end for d in inside) for start, end in zip(markers, markers[1:])):
                continue
            if any(t.kind == "id" and t.text in self.macros for d in [opening] + branches for t in d.args):
                continue
            lines = file.lines[opening.index:closing.index + 1]
            taken |= set(range(opening.index, closing.index + 1))
            self.guards.append((file, [text for line in lines for text in file.physical[line.first - 1:line.last]]))
        return taken


# ---- The checks over the whole tree ---------------------------------------------------------------

def reached_files(tree):
    """Every file the sources reach, read once; refuses what an #include cannot follow."""
    queue = [path for path, _ in tree.sources]
    seen = set()
    while queue:
        path = queue.pop()
        if path in seen:
            continue
        seen.add(path)
        queue += [include.target for include in tree.file(path).includes.values() if include.target is not None]
    return [tree.files[path] for path in sorted(seen)]


def check_macros_left(files, refusals):
    """A macro a file defines and leaves defined reaches every later file of the one file: guarded or undone."""
    for file in files:
        for define in file.defines:
            after = define.directive.line.first
            if define.guard is None and not any(name == define.name and d.line.first > after for name, d in file.undefs):
                refusals.append(f"{file.rel}:{after}: defines {define.name} and leaves it defined, so every later file "
                                f"of the one file sees it: #undef {define.name} at the end, or guard the #define by "
                                f"#ifndef {define.name}")


def shown_scope(scope):
    return "::".join(name or "(anonymous)" for name in scope) or "the global namespace"


def check_first_read(tree, units, refusals):
    """The callback for Walk: a header read once must be first reached outside any #if, namespace or block."""

    def first_read(walk, file, directive, target, root, site, around):
        where = f"{file.rel}:{directive.line.first}: includes {target.rel}"
        source = tree.rel(walk.source)
        if around:
            holder, opening = around[-1]
            refusals.append(f"{where} inside the #if of {holder.rel}:{opening.line.first}, where {source} first "
                            "reaches it: the one file puts a header read once before every source, outside that #if, "
                            "so it would be there where the #if is false; include it outside the #if")
            return
        names, in_block = units[root].scope_at[site]
        if names or in_block:
            inside = f"namespace {shown_scope(names)}" if names else "a block"
            refusals.append(f"{where} inside {inside}, where {source} first reaches it and the compiler puts what it "
                            "declares; the one file puts it at the top, before every source: include it at the top "
                            "of the source first")

    return first_read


def check_namespaces(tree, units, readers, refusals):
    """The names that the one translation unit brings together and the CMake build keeps in separate objects."""
    opened_by = {}
    for unit in units.values():
        for scope in unit.opened:
            named = tuple(name for name in scope if name)
            for end in range(1, len(named) + 1):
                opened_by.setdefault(named[:end], set()).add(unit.root)

    def shared(named, root):
        return not named or bool(opened_by.get(named, set()) - {root})

    for unit in units.values():
        source = unit.root.suffix == ".cpp"
        for file, line, kind, scope in unit.events:
            named = tuple(name for name in scope if name)
            what = "an anonymous namespace" if kind == "anonymous" else f"`{kind}`"
            if kind == "using" and not source:
                continue
            if shared(named, unit.root):
                reach = "its names meet theirs" if kind == "anonymous" else "it reaches every later file"
                refusals.append(f"{file.rel}:{line}: {what} in {shown_scope(named)}, which other files open too: in one "
                                f"translation unit {reach}; put it in a namespace of this file's own")
            elif not source and len(readers.get(unit.root, ())) > 1:
                names = ", ".join(sorted(tree.rel(p) for p in readers[unit.root]))
                refusals.append(f"{file.rel}:{line}: {what} in a header read once that {len(readers[unit.root])} sources "
                                f"include ({names}): the CMake build gives each of them a copy of its own, with any "
                                "state it keeps, the one file one copy for all; make it inline, or move it into a source")

    # A name declared in a namespace that several files open: one header's declarations, and the
    # sources' definitions of them, meet in the one file as in the CMake build; nothing else does.
    by_name = {}
    for unit in units.values():
        for decl in unit.decls:
            if "" not in decl.scope and shared(decl.scope, unit.root) and (decl.scope, decl.name) != ((), "main"):
                by_name.setdefault((decl.scope, decl.name), []).append(decl)
    for (scope, name), decls in by_name.items():
        headers = {}
        for decl in decls:
            if decl.file.path.suffix != ".cpp":
                headers.setdefault(decl.file.rel, []).append(decl)
        declared = {decl.key for found in headers.values() for decl in found}
        for decl in decls:
            if decl.file.path.suffix == ".cpp" and decl.key not in declared:
                other = next((d for d in decls if d.file is not decl.file), None)
                also = f" ({other.file.rel}:{other.line} declares {other.shown} too)" if other else ""
                refusals.append(f"{decl.file.rel}:{decl.line}: {decl.shown} in {shown_scope(scope)}, which other files "
                                f"open too, is declared by no header{also}: in the one translation unit every later "
                                "file sees it and it can take their calls, where the CMake build keeps it in this "
                                "file's object; declare it in a header, or put it in a namespace of this file's own")
        keys = {rel: {d.key for d in found} for rel, found in headers.items()}
        ordered = sorted(keys)
        for first, second in zip(ordered, ordered[1:]):
            if keys[first] != keys[second]:
                a, b = headers[first][0], headers[second][0]
                refusals.append(f"{b.file.rel}:{b.line}: {b.shown} in {shown_scope(scope)}, which {a.file.rel}:{a.line} "
                                f"declares otherwise ({a.shown}): a source that includes one of the two headers sees "
                                "one in the CMake build and both in the one translation unit; declare them in one header")


def compare_macros(tree, separate, joined, refusals):
    """Each macro use sees in the one file what it sees in every translation unit of the CMake build that reads it."""
    told = set()
    for platform, one_file in joined.items():
        for walk in separate[platform]:
            for key, define in walk.seen.items():
                other = one_file.seen.get(key, define)
                if (other and other.body) == (define and define.body) and (other is None) == (define is None):
                    continue
                _, _, path, line, name = key
                if (path, line, name) in told:
                    continue
                told.add((path, line, name))
                refusals.append(f"{tree.rel(path)}:{line}: uses {name}, which compiled with {tree.rel(walk.source)} "
                                f"by itself, as the CMake build does, is {define or 'not defined'}, and in the one file is "
                                f"{other or 'not defined'}, as the one file reads the files in another order; define "
                                f"{name} where it is used, or include what defines it there")


def first_headers(tree, file, seen=None):
    """The headers read once that file reaches, in its order, directly or through headers pasted inline."""
    seen = set() if seen is None else seen
    found = []
    for include in file.includes.values():
        if include.target is None or include.target in seen:
            continue
        seen.add(include.target)
        target = tree.file(include.target)
        if target.single:
            found.append(target)
        else:
            found += first_headers(tree, target, seen)
    return found


def one_file_order(tree, platform):
    """(file, its platform) in the one file's order as the build for platform reads it: headers, then sources."""
    order = []
    for source, guard in tree.sources:
        if guard is None:
            order += [(header, None) for header in first_headers(tree, tree.file(source))]
    for source, guard in tree.sources:
        if guard in (None, platform):
            if guard:
                order += [(header, guard) for header in first_headers(tree, tree.file(source))]
            order.append((tree.file(source), guard))
    return order


def generate(tree):
    files = reached_files(tree)
    refusals = []
    check_macros_left(files, refusals)
    macros = {define.name for file in files for define in file.defines}
    units = {file.path: Unit(tree, file) for file in files if file.path.suffix == ".cpp" or file.single}

    # The CMake build: each source by itself, on each platform its line of src/sources.txt names.
    first_read = check_first_read(tree, units, refusals)
    separate = {platform: [] for platform in PLATFORMS}
    readers = {}
    for source, guard in tree.sources:
        for platform in PLATFORMS if guard is None else (guard,):
            walk = Walk(tree, macros, source, first_read if platform == (guard or PLATFORMS[0]) else None)
            walk.run(tree.file(source), source, (), ())
            separate[platform].append(walk)
            for header in walk.reached:
                readers.setdefault(header, set()).add(source)
    if refusals:
        refuse("\n".join(refusals))
    check_namespaces(tree, units, readers, refusals)

    # The one file, read as each platform's compiler reads it.
    joined = {}
    for platform in PLATFORMS:
        walk = Walk(tree, macros)
        for file, _ in one_file_order(tree, platform):
            if file.path.suffix == ".cpp":
                walk.run(file, file.path, (), ())
            else:
                walk.header(file)
        joined[platform] = walk
    compare_macros(tree, separate, joined, refusals)
    if refusals:
        refuse("\n".join(refusals))

    joiner = Joiner(tree, units, macros)
    for file, guard in one_file_order(tree, None):
        if file.path.suffix != ".cpp":
            joiner.header(file, None, 0)
    for source, guard in tree.sources:
        joiner.out.append("")
        if guard:
            joiner.out.append(f"#if {PLATFORM_GUARDS[guard]}")
            for header in first_headers(tree, tree.file(source)):
                joiner.header(header, guard, 1)
        joiner.paste(tree.file(source), guard, 1 if guard else 0, source, (), 0)
        if guard:
            joiner.out.append(f"#endif // {PLATFORM_GUARDS[guard]}")
    return written(tree, joiner)


def written(tree, joiner):
    """The whole one file: the head, the guards' #if around the body, the body."""
    main_index = next((i for i, line in enumerate(joiner.out) if re.match(r"int\s+main\s*\(", line)), None)
    if main_index is None:
        refuse("src/main.cpp defines no `int main(` at the start of a line")
    # The head's length does not depend on the line numbers it gives, so a draft tells where the body starts.
    draft = head(tree, contents_of(joiner.parts, 0), 0, joiner.guards)
    body_start = draft.count("\n") + 1
    closing = "".join(f"\n#endif // the guard of {file.rel.removeprefix('src/')}" for file, _ in reversed(joiner.guards))
    return (head(tree, contents_of(joiner.parts, body_start), body_start + main_index, joiner.guards)
            + "\n".join(joiner.out) + "\n" + closing + ("\n" if closing else ""))


# ---- The head -------------------------------------------------------------------------------------

def head(tree, contents, main_line, guards):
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
{preamble(guards)}"""


def preamble(guards):
    """What comes before the first file: 64-bit file offsets, which 32-bit glibc reads in its first header,
    then each guard of the tree, its #endif turned into #else around the rest."""
    lines = ["// Before any system header: 64-bit file offsets on 32-bit systems too, for files past 2 GiB.",
             "#define _FILE_OFFSET_BITS 64"]
    for _, guard in guards:
        lines += guard[:-1] + ["#else"]
    return "\n".join(lines) + "\n"


def contents_of(parts, first_line):
    """The head's table of contents, each part with the line where it starts in the output."""
    rows = []
    for index, rel, title, depth in parts:
        indent = "  " * depth
        entry = f"{rel.removeprefix('src/')}" + (f": {title}" if title else "")
        wrapped = textwrap.wrap(entry, 100 - 12 - len(indent), subsequent_indent="  ")
        rows.append(f"//   {first_line + index:5}  {indent}{wrapped[0]}")
        rows += [f"//          {indent}{more}" for more in wrapped[1:]]
    return "\n".join(rows)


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
