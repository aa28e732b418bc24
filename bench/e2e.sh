#!/usr/bin/env bash
# End-to-end comparison: zelk-80 against the plain scalar summing loop
# (bench/sum_loop.cpp), the bare AVX2 tokeniser that writes (bench/tokenise_avx2.cpp),
# `LC_ALL=C wc -w` and `cat`, on the same generated zelk.in files, all in one
# hyperfine run of alternating rounds.
#
# Usage: bench/e2e.sh ZELK-80-BINARY [OUT-DIR [COMPARATOR-DIR]]
#   COMPARATOR-DIR      where sum_loop and tokenise_avx2 are (default: ZELK-80-BINARY's folder/bench)
#   ZELK_BENCH_QUERIES  the k values to run (default "10000 100000 1000000"; add 10000000 for the large runs)
#   ZELK_BENCH_KINDS    the value/bound kinds (default "hcn:narrow hcn:wide")
#   ZELK_BENCH_BASELINE another zelk-80 binary (an older build) to time in the same runs
# Prints, per file, the medians, zelk-80's time as a ratio to each comparator,
# MB/s and the peak RSS of zelk-80, and writes them to OUT-DIR/e2e.csv for
# bench/plot.sh. Where the processor lacks AVX2 the tokeniser is left out.
set -euo pipefail
zelk=$(realpath "$1")
out=$(realpath -m "${2:-build-bench/results}")
tools=$(realpath "${3:-$(dirname "$zelk")/bench}")
here=$(dirname "$(realpath "$0")")
queries=${ZELK_BENCH_QUERIES:-10000 100000 1000000}
kinds=${ZELK_BENCH_KINDS:-hcn:narrow hcn:wide}
baseline=${ZELK_BENCH_BASELINE:+$(realpath "$ZELK_BENCH_BASELINE")}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The commands in hyperfine's order; the first is zelk-80, to which the others are compared.
names=(zelk-80 sum_loop tokenise_avx2 'wc -w' cat)
commands=("$zelk" "$tools/sum_loop" "$tools/tokenise_avx2" "env LC_ALL=C wc -w zelk.in" "cat zelk.in")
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
  case $name in zelk-80) header+=,zelk_s ;; 'wc -w') header+=,wc_s ;; *) header+=",${name}_s" ;; esac
done
echo "$header,peak_kib" > "$out/e2e.csv"
for kind in $kinds; do
  for k in $queries; do
    python3 "$here/gen.py" "$k" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
    bytes=$(stat -c %s zelk.in)
    # Five rounds of two runs of each command, so that they all share the machine's moods alike.
    for round in 1 2 3 4 5; do
      hyperfine -N --warmup 1 --runs 2 --export-json "round$round.json" "${commands[@]}" >/dev/null 2>&1
    done
    peak=$( { /usr/bin/time -f %M "$zelk" >/dev/null; } 2>&1 | tail -n 1)
    medians=$(python3 -c '
import glob, json, statistics
rounds = [json.load(open(f))["results"] for f in sorted(glob.glob("round*.json"))]
print(*(statistics.median(t for r in rounds for t in r[i]["times"]) for i in range(len(rounds[0]))))')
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
