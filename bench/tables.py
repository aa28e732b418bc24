#!/usr/bin/env python3
"""The figures of README.md's speed table and of docs/windows.md's figures
under Wine, made from the results of bench/e2e.sh and bench/wine.sh, so that
they are regenerated, not retyped.

  bench/tables.py record OUT-DIR BINARY SCRIPT
      (run by e2e.sh and wine.sh before they time) writes OUT-DIR/run.json:
      the date, the build (the commit of the source tree that BINARY was built
      from, "-dirty" with uncommitted changes), the machine and the command.
  bench/tables.py readme OUT-DIR [--update README.md]
      prints the README's speed section from OUT-DIR/e2e.csv and run.json,
      or puts it in place of the one between the markers of README.md.
  bench/tables.py wine OUT-DIR [--update docs/windows.md]
      prints the newest figures under Wine from OUT-DIR/wine.csv and
      run.json, or puts them first among the figures of docs/windows.md,
      after its marker (the older ones stay below, as their record).
"""
import csv
import datetime
import json
import os
import pathlib
import platform
import re
import shlex
import statistics
import subprocess
import sys

README_BEGIN = "<!-- speed: made by bench/tables.py readme from bench/e2e.sh's results; do not edit -->"
README_END = "<!-- end of speed -->"
WINE_MARK = "<!-- newest figures under Wine: bench/tables.py wine puts them here -->"

# The README's rows: a shape of each kind of work, by its name in bench/gen.py.
README_ROWS = [("small:tiny", "small values, tiny ranges"),
               ("prime:narrow", "prime values, narrow ranges"),
               ("semiprime:wide", "semiprime values, wide ranges"),
               ("zero:wide", "zero values, wide ranges"),
               ("hcn:narrow", "hcn values (161280 divisors), narrow ranges")]


def run_output(command, cwd=None):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def machine():
    """The processor, its widest vectors, the cores and the system, in a few words."""
    model, flags = platform.processor() or platform.machine(), set()
    try:
        for line in open("/proc/cpuinfo", encoding="utf-8"):
            key, _, value = line.partition(":")
            if key.strip() == "model name":
                model = value.strip()
            elif key.strip() == "flags":
                flags = set(value.split())
    except OSError:
        pass
    vectors = "AVX-512" if "avx512bw" in flags else "AVX2" if "avx2" in flags else None
    system = platform.system()
    try:
        system = re.search(r'^PRETTY_NAME="?([^"\n]*)', open("/etc/os-release").read(), re.M).group(1)
    except (OSError, AttributeError):
        pass
    parts = [model] + ([vectors] if vectors else []) + [f"{os.cpu_count()} CPUs", system, f"Linux {platform.release()}"]
    return ", ".join(parts)


def record(out, binary, script):
    binary = pathlib.Path(binary).resolve()
    source = pathlib.Path(__file__).resolve().parent.parent
    cache = next((folder / "CMakeCache.txt" for folder in binary.parents if (folder / "CMakeCache.txt").is_file()), None)
    compiler = ""
    if cache:
        path = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache.read_text(), re.M)
        compiler = run_output([path.group(1), "--version"]).splitlines()[0] if path else ""
        home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.M)
        source = pathlib.Path(home.group(1)) if home else source
    commit = run_output(["git", "rev-parse", "--short", "HEAD"], cwd=source) or "unknown"
    if run_output(["git", "status", "--porcelain", "--untracked-files=no"], cwd=source):
        commit += "-dirty"
    info = {"date": datetime.date.today().isoformat(), "build": commit, "compiler": compiler,
            "machine": machine(), "load": open("/proc/loadavg").read().split()[:3] if os.path.exists("/proc/loadavg") else [],
            "command": " ".join([f"{k}={shlex.quote(v)}" for k, v in sorted(os.environ.items())
                                 if k.startswith(("ZELK_BENCH_", "ZELK_WINE_"))]
                                + [script, shlex.quote(os.path.relpath(binary, source))]),
            "wine": run_output(["wine", "--version"]) if "wine" in script else ""}
    pathlib.Path(out).mkdir(parents=True, exist_ok=True)
    (pathlib.Path(out) / "run.json").write_text(json.dumps(info, indent=1) + "\n")


def load(out, name):
    out = pathlib.Path(out)
    info = json.loads((out / "run.json").read_text())
    rows = list(csv.DictReader(open(out / name, encoding="utf-8")))
    if not rows:
        sys.exit(f"{out / name} holds no results")
    return info, rows


def readme(out):
    info, rows = load(out, "e2e.csv")
    by_kind = {row["kind"]: row for row in rows}
    queries = {row["queries"] for row in rows}
    runs = re.search(r"ZELK_BENCH_RUNS=(\d+)", info["command"])
    k = next(iter(queries)) if len(queries) == 1 else None
    size = f"10^{len(k) - 1}" if k and re.fullmatch(r"10*", k) else k
    lines = [f"{size} queries per zelk.in, times in ms (medians of {runs.group(1) if runs else 30} runs by hyperfine), "
             f"one run of `{info['command']}` on the build of "
             f"{info['build']}, {info['date']}, on {info['machine']}"
             + (f", {info['compiler']}" if info["compiler"] else "")
             + (f", load {' '.join(info['load'])} at the start" if info["load"] else "") + ". The scalar loop only parses the "
             "integers of zelk.in; the contest-style program is what a strong competitor writes (both in `bench/`).", "",
             "| values, bounds | zelk.in | zelk-80 | scalar loop | contest-style |", "|---|---|---|---|---|"]
    for kind, title in README_ROWS:
        if kind in by_kind:
            row = by_kind[kind]
            lines.append(f"| {title} | {int(row['bytes']) / 1e6:.1f} MB | {float(row['zelk_s']) * 1e3:.1f} | "
                         f"{float(row['sum_loop_s']) * 1e3:.1f} | {float(row['contest_s']) * 1e3:.1f} |")
    loop = [float(row["zelk_s"]) / float(row["sum_loop_s"]) for row in rows]
    contest = [float(row["zelk_s"]) / float(row["contest_s"]) for row in rows]
    lines += ["", f"Reading the integers bounds it: over the {len(rows)} shapes of the whole matrix zelk-80 takes "
              f"{min(loop):.2f} to {max(loop):.2f} times as long as a loop that does nothing but parse the integers "
              f"({statistics.mean(loop):.2f} on average), and {min(contest):.2f} to {max(contest):.2f} of the "
              "contest-style program's time."]
    return "\n".join(wrap(line, 78) for line in lines) + "\n"


def wine(out):
    info, rows = load(out, "wine.csv")
    rounds = re.search(r"ZELK_WINE_RUNS=(\d+)", info["command"])
    queries = re.search(r"ZELK_WINE_QUERIES=(\d+)", info["command"])
    k = queries.group(1) if queries else "1000000"
    size = f"10^{len(k) - 1}" if re.fullmatch(r"10*", k) else k
    lines = [f"**The build of {info['build']}**, {info['date']}, {info['wine'] or 'Wine'} on {info['machine']}, "
             f"{size} queries per file: `{info['command']}`, one run of "
             f"{rounds.group(1) if rounds else 15} rounds, medians in ms less the empty program's:", "",
             "| values, bounds | zelk-80.exe | binary loop | text loop | zelk-80.exe / binary loop | writes / 64 KiB blocks |",
             "|---|---|---|---|---|---|"]
    for row in rows:
        values, bounds = row["shape"].split(":")
        blocks = -(-int(row["zelk_out_bytes"]) // 65536)
        lines.append(f"| {values}, {bounds} | {float(row['zelk_s']) * 1e3:.0f} | {float(row['binary_s']) * 1e3:.0f} | "
                     f"{float(row['text_s']) * 1e3:.0f} | {float(row['ratio_to_binary']):.2f} | {row['writes']} / {blocks} |")
    within = sum(float(row["ratio_to_binary"]) <= 1.5 for row in rows)
    empty = [float(row["empty_s"]) * 1e3 for row in rows]
    lines += ["", f"Within 1.5 times the binary-mode loop on {within} of the {len(rows)} shapes; the empty program "
              f"alone took {min(empty):.0f}-{max(empty):.0f} ms (medians per shape)."]
    return "\n".join(wrap(line) for line in lines) + "\n"


def wrap(line, width=100):
    """A paragraph wrapped to the width of the documents; table rows and blank lines as they are."""
    if not line or line.startswith("|"):
        return line
    words, lines, current = line.split(" "), [], ""
    for word in words:
        if current and len(current) + 1 + len(word) > width:
            lines.append(current)
            current = word
        else:
            current = f"{current} {word}" if current else word
    return "\n".join(lines + [current])


def update_between(path, text):
    document = pathlib.Path(path).read_text(encoding="utf-8")
    begin, end = document.find(README_BEGIN), document.find(README_END)
    if begin < 0 or end < begin:
        sys.exit(f"{path} lacks the markers {README_BEGIN!r} and {README_END!r}")
    begin += len(README_BEGIN)
    pathlib.Path(path).write_text(document[:begin] + "\n" + text + document[end:], encoding="utf-8")


def update_after(path, text):
    document = pathlib.Path(path).read_text(encoding="utf-8")
    at = document.find(WINE_MARK)
    if at < 0:
        sys.exit(f"{path} lacks the marker {WINE_MARK!r}")
    at += len(WINE_MARK)
    pathlib.Path(path).write_text(document[:at] + "\n\n" + text.rstrip("\n") + document[at:], encoding="utf-8")


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "record":
        record(*arguments[1:4])
        return 0
    if len(arguments) in (2, 4) and arguments[0] in ("readme", "wine"):
        text = readme(arguments[1]) if arguments[0] == "readme" else wine(arguments[1])
        if len(arguments) == 4 and arguments[2] == "--update":
            (update_between if arguments[0] == "readme" else update_after)(arguments[3], text)
        else:
            sys.stdout.write(text)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
