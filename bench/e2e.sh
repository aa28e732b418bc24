#!/usr/bin/env bash
# End-to-end comparison: zelk-80 against the scalar loop that parses every integer
# of zelk.in and writes nothing (bench/sum_loop.cpp), the bare AVX2 tokeniser that writes (bench/tokenise_avx2.cpp)
# and the contest-style program (bench/contest.cpp), on the same generated zelk.in
# files, one hyperfine run per file with every command in it, so that they share
# the machine's moods alike; the ratios of one run are what to compare.
#
# Usage: bench/e2e.sh ZELK-80-BINARY [OUT-DIR [COMPARATOR-DIR]]
#   COMPARATOR-DIR        where sum_loop, tokenise_avx2 and contest are (default: ZELK-80-BINARY's folder/bench)
#   ZELK_BENCH_QUERIES    the k values to run (default 1000000)
#   ZELK_BENCH_KINDS      VALUES:BOUNDS shapes, as bench/gen.py names them
#                         (default: every value of small semiprime prime zero hcn with every bound of tiny narrow wide)
#   ZELK_BENCH_BASELINE   another zelk-80 binary (an older build) to time in the same runs
#   ZELK_BENCH_RUNS       hyperfine's runs per command (default 30, after 3 warm-up runs)
#   ZELK_BENCH_ROUNDS     rounds the runs are split into (default 5): each round runs every command in
#                         turn, so that a phase of a noisy shared machine falls on all of them alike;
#                         the median is over the runs of every round
#   ZELK_BENCH_INSTRUCTIONS=0  skips bench/instructions.sh (instructions per query), run at the end otherwise
# Before timing a file it checks that the contest-style program writes the same zelk.out and
# standard output as zelk-80. Prints per file the medians and zelk-80's time as a ratio to each
# comparator, then a markdown table of the matrix with the targets beside the ratios, and writes
# the figures to OUT-DIR/e2e.csv (for bench/plot.sh) and the table to OUT-DIR/e2e.md, with the
# date, build and machine in OUT-DIR/run.json: `bench/tables.py readme OUT-DIR` makes README.md's
# speed section of them.
# Where the processor lacks AVX2 the tokeniser is left out.
set -euo pipefail
zelk=$(realpath "$1")
out=$(realpath -m "${2:-build-bench/results}")
tools=$(realpath "${3:-$(dirname "$zelk")/bench}")
here=$(dirname "$(realpath "$0")")
# shellcheck source=matrix.sh
source "$here/matrix.sh"
baseline=${ZELK_BENCH_BASELINE:+$(realpath "$ZELK_BENCH_BASELINE")}
mkdir -p "$out"
python3 "$here/tables.py" record "$out" "$zelk" bench/e2e.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The commands in hyperfine's order; the first is zelk-80, to which the others are compared.
names=(zelk-80 sum_loop tokenise_avx2 contest)
commands=("$zelk" "$tools/sum_loop" "$tools/tokenise_avx2" "$tools/contest")
printf '12 18 1 1 6\n' > zelk.in
if ! "$tools/tokenise_avx2" 2>/dev/null; then
  echo "tokenise_avx2 cannot run here (no AVX2?): left out"
  unset 'names[2]' 'commands[2]'
  names=("${names[@]}") commands=("${commands[@]}")
fi
if [ -n "$baseline" ]; then
  names+=(baseline) commands+=("$baseline")
fi

header=kind,queries,bytes
for name in "${names[@]}"; do
  case $name in zelk-80) header+=,zelk_s ;; *) header+=",${name}_s" ;; esac
done
echo "$header,peak_kib" > "$out/e2e.csv"
echo "hyperfine -N --warmup 3 --runs $per_round in $rounds rounds, medians of all; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in $kinds; do
  for k in $queries; do
    python3 "$here/gen.py" "$k" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
    bytes=$(stat -c %s zelk.in)
    "$zelk" > console.expected
    mv zelk.out zelk.expected
    "$tools/contest" > console.contest
    if ! cmp -s zelk.out zelk.expected || ! cmp -s console.contest console.expected; then
      echo "$kind k=$k: the contest-style program disagrees with zelk-80" >&2
      exit 1
    fi
    for round in $(seq "$rounds"); do
      if ! hyperfine -N --warmup 3 --runs "$per_round" --export-json "times-$round.json" "${commands[@]}" > hyperfine.log 2>&1; then
        cat hyperfine.log >&2
        exit 1
      fi
    done
    peak=$( { /usr/bin/time -f %M "$zelk" >/dev/null; } 2>&1 | tail -n 1)
    medians=$(python3 -c '
import glob, json, statistics
rounds = [json.load(open(f))["results"] for f in sorted(glob.glob("times-*.json"))]
print(*(statistics.median(t for r in rounds for t in r[i]["times"]) for i in range(len(rounds[0]))))')
    rm -f times-*.json
    echo "$kind,$k,$bytes,${medians// /,},$peak" >> "$out/e2e.csv"
    python3 - "$kind" "$k" "$bytes" "$peak" "${names[@]}" -- $medians <<'PY'
import sys
args = sys.argv[1:]
kind, k, size, peak = args[:4]
split = args.index("--")
names, times = args[4:split], [float(t) for t in args[split + 1:]]
print(f"{kind} k={k} {int(size) / 1e6:.1f} MB, zelk-80 {int(size) / times[0] / 1e6:.0f} MB/s, peak RSS {peak} KiB")
for name, t in zip(names, times):
    print(f"  {name:<14} {t * 1e3:9.1f} ms   zelk-80 / this {times[0] / t:6.2f}")
PY
  done
done
echo "written: $out/e2e.csv"

# The matrix, with the targets beside the ratios (a cross where one is missed).
python3 - "$out/e2e.csv" > "$out/e2e.md" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
if len({row["queries"] for row in rows}) == 1:
    print(f"k = {rows[0]['queries']} queries; medians of hyperfine; times in ms\n")
have = set(rows[0]) if rows else set()
bounds_text = {"tiny": "widths 0-10", "narrow": "widths 0-1000", "wide": "uniform 64-bit"}

def ratio(row, column, target):
    r = round(float(row["zelk_s"]) / float(row[column]), 2)
    if target is None:
        return f"{r:.2f}"
    return f"{r:.2f} (<= {target:.2f}{'' if r <= target else ' ✗'})"

columns = [("sum_loop_s", "scalar loop"), ("tokenise_avx2_s", "AVX2 tokeniser"),
           ("contest_s", "contest-style"), ("baseline_s", "baseline")]
columns = [(c, title) for c, title in columns if c in have]
several_k = len({row["queries"] for row in rows}) > 1
head = ["values bounds"] + (["queries"] if several_k else []) + ["zelk.in", "zelk-80"] + [title for _, title in columns] + \
       [f"zelk-80 / {title}" for _, title in columns]
print("| " + " | ".join(head) + " |")
print("|" + "---|" * len(head))
for row in rows:
    values, bounds = row["kind"].split(":")
    targets = {"sum_loop_s": {"hcn:narrow": 1.15, "hcn:wide": 1.05, "zero:wide": 1.05}.get(row["kind"], 1.0),
               "tokenise_avx2_s": {"hcn:narrow": 1.3, "hcn:wide": 1.3}.get(row["kind"]),
               "contest_s": 0.5, "baseline_s": None}
    cells = [f"{values} {bounds} ({bounds_text[bounds]})" if bounds in bounds_text else row["kind"]]
    cells += [row["queries"]] if several_k else []
    cells += [f"{int(row['bytes']) / 1e6:.1f} MB", f"{float(row['zelk_s']) * 1e3:.1f}"]
    cells += [f"{float(row[c]) * 1e3:.1f}" for c, _ in columns]
    cells += [ratio(row, c, targets[c]) for c, _ in columns]
    print("| " + " | ".join(cells) + " |")
PY
echo
cat "$out/e2e.md"
echo "written: $out/e2e.md"

if [ "${ZELK_BENCH_INSTRUCTIONS:-1}" != 0 ]; then
  echo
  if command -v valgrind >/dev/null; then
    "$here/instructions.sh" "$zelk" "$tools"
  else
    echo "valgrind is missing: no instructions per query"
  fi
fi
