#!/usr/bin/env bash
# Every reader path end to end: zelk-80's whole run with each path the processor
# has forced (bench/forced_path.cpp, through the program's own
# scan::choose_for_tests), on the shapes of bench/e2e.sh, all in one hyperfine
# run per file, so that they share the machine's moods alike; each path's time
# as a ratio to the portable one's. This is the figure behind the order of
# scan::available() (docs/performance.md): a path listed before another must
# not be slower.
#
# Usage: bench/paths.sh FORCED-PATH-BINARY [OUT-DIR]
#   e.g. taskset -c 12 bench/paths.sh build-bench/bench/forced_path
#   ZELK_BENCH_QUERIES    the k value to run (default 1000000)
#   ZELK_BENCH_KINDS      VALUES:BOUNDS shapes, as bench/gen.py names them (default: the 15 of bench/e2e.sh)
#   ZELK_BENCH_PATHS      the paths to force (default: portable sse2 avx2 avx512, those the processor has)
#   ZELK_BENCH_BASELINE   another forced_path binary (an older build), whose paths are timed in the
#                         same runs; each path is then also given as a ratio to its older self
#   ZELK_BENCH_RUNS       hyperfine's runs per command (default 30, after 3 warm-up runs)
#   ZELK_BENCH_ROUNDS     rounds the runs are split into (default 5), as in bench/e2e.sh
# Before timing a file it checks that every path writes the same zelk.out and standard output.
# Prints per file the medians and the ratios, then a markdown table, written to OUT-DIR/paths.md
# (default build-bench/results) with the figures in OUT-DIR/paths.csv.
set -euo pipefail
forced=$(realpath "$1")
out=$(realpath -m "${2:-build-bench/results}")
here=$(dirname "$(realpath "$0")")
# shellcheck source=matrix.sh
source "$here/matrix.sh"
baseline=${ZELK_BENCH_BASELINE:+$(realpath "$ZELK_BENCH_BASELINE")}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The commands in hyperfine's order, the portable path first: the others are compared to it.
printf '12 18 1 1 6\n' > zelk.in
names=() commands=()
for path in ${ZELK_BENCH_PATHS:-portable sse2 avx2 avx512}; do
  for build in "$forced" ${baseline:+"$baseline"}; do
    if "$build" "$path" >/dev/null 2>&1; then
      names+=("$path$([ "$build" = "$forced" ] || echo ' before')")
      commands+=("$build $path")
    else
      echo "$build $path cannot run here: left out"
    fi
  done
done
[ "${commands[0]}" = "$forced portable" ] || { echo "the portable path must come first" >&2; exit 1; }

header=kind,queries,bytes
for name in "${names[@]}"; do header+=",${name// /_}_s"; done
echo "$header" > "$out/paths.csv"
echo "hyperfine -N --warmup 3 --runs $per_round in $rounds rounds, medians of all; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in $kinds; do
  python3 "$here/gen.py" "$queries" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
  bytes=$(stat -c %s zelk.in)
  $forced portable > console.expected
  mv zelk.out zelk.expected
  for command in "${commands[@]}"; do
    $command > console.path
    if ! cmp -s zelk.out zelk.expected || ! cmp -s console.path console.expected; then
      echo "$kind: '$command' disagrees with the portable path" >&2
      exit 1
    fi
  done
  for round in $(seq "$rounds"); do
    if ! hyperfine -N --warmup 3 --runs "$per_round" --export-json "times-$round.json" "${commands[@]}" > hyperfine.log 2>&1; then
      cat hyperfine.log >&2
      exit 1
    fi
  done
  medians=$(python3 -c '
import glob, json, statistics
rounds = [json.load(open(f))["results"] for f in sorted(glob.glob("times-*.json"))]
print(*(statistics.median(t for r in rounds for t in r[i]["times"]) for i in range(len(rounds[0]))))')
  rm -f times-*.json
  echo "$kind,$queries,$bytes,${medians// /,}" >> "$out/paths.csv"
  echo "$kind k=$queries $((bytes / 1000000)) MB"
  python3 - "${names[@]}" -- $medians <<'PY'
import sys
split = sys.argv.index("--")
names, times = sys.argv[1:split], [float(t) for t in sys.argv[split + 1:]]
for name, t in zip(names, times):
    print(f"  {name:<16} {t * 1e3:9.1f} ms   / portable {t / times[0]:5.2f}")
PY
done
echo "written: $out/paths.csv"

# The table: each path's time, then its ratio to the portable path (and to its older self).
python3 - "$out/paths.csv" > "$out/paths.md" <<'PY'
import csv, math, sys
rows = list(csv.DictReader(open(sys.argv[1])))
names = [c[:-2] for c in rows[0] if c.endswith("_s")]
current = [n for n in names if not n.endswith("_before")]
older = {n: n + "_before" for n in current if n + "_before" in names}
label = lambda n: n.replace("_before", " before")
head = ["values bounds", "zelk.in"] + [f"{label(n)} (ms)" for n in names] + \
       [f"{n} / portable" for n in current[1:]] + [f"{n} / before" for n in older]
print(f"k = {rows[0]['queries']} queries; medians of hyperfine\n")
print("| " + " | ".join(head) + " |")
print("|" + "---|" * len(head))
logs = {h: [] for h in head}
for row in rows:
    t = {n: float(row[n + "_s"]) for n in names}
    cells = [row["kind"].replace(":", " "), f"{int(row['bytes']) / 1e6:.1f} MB"]
    cells += [f"{t[n] * 1e3:.1f}" for n in names]
    ratios = [(f"{n} / portable", t[n] / t["portable"]) for n in current[1:]]
    ratios += [(f"{n} / before", t[n] / t[o]) for n, o in older.items()]
    for h, r in ratios:
        logs[h].append(math.log(r))
    print("| " + " | ".join(cells + [f"{r:.2f}" for _, r in ratios]) + " |")
means = [f"{math.exp(sum(logs[h]) / len(logs[h])):.2f}" for h in head[2 + len(names):]]
print("| geometric mean | | " + " | ".join([""] * len(names)) + " | " + " | ".join(means) + " |")
PY
echo
cat "$out/paths.md"
echo "written: $out/paths.md"
