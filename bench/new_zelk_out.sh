#!/usr/bin/env bash
# zelk-80 builds side by side, as a judge runs them: each command in a folder of its own, its
# zelk.out removed before every run so that each run creates it anew (or, with ZELK_BENCH_OLD=1,
# put back as the full answers before every run, so that each run empties and writes it over).
# One hyperfine run per shape with every build in it, taken in rounds (every build in turn in each
# round), medians of all runs; the ratios are each build's time over the first's.
#
# Usage: bench/new_zelk_out.sh NAME=ZELK-80 NAME=ZELK-80 ...
#   e.g. taskset -c 11 bench/new_zelk_out.sh before=/tmp/main/build-bench/zelk-80 after=build-bench/zelk-80
#   ZELK_BENCH_KINDS    VALUES:BOUNDS shapes, as bench/gen.py names them (default: all 15)
#   ZELK_BENCH_QUERIES  queries a file (default 1000000)
#   ZELK_BENCH_RUNS     runs per build (default 30, after 3 warm-up runs), in ZELK_BENCH_ROUNDS rounds (default 5)
#   ZELK_BENCH_OLD=1    zelk.out holds the answers before each run, instead of not existing
# Before timing a shape it checks that every build writes the same zelk.out and standard output.
# Prints a markdown table: the shape, each build's median in ms, each ratio to the first.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
names=() binaries=()
for pair in "$@"; do
  names+=("${pair%%=*}")
  binaries+=("$(realpath "${pair#*=}")")
done
# shellcheck source=matrix.sh
source "$here/matrix.sh"
old=${ZELK_BENCH_OLD:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "zelk.out $([ "$old" = 1 ] && echo "written over" || echo "new") each run; hyperfine -N --warmup 3 --runs $per_round in $rounds rounds; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
header="| shape |" rule="|---|"
for name in "${names[@]}"; do header+=" $name |"; rule+="---|"; done
for name in "${names[@]:1}"; do header+=" $name / ${names[0]} |"; rule+="---|"; done
echo "$header"
echo "$rule"
for kind in $kinds; do
  python3 "$here/gen.py" "$queries" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
  arguments=()
  for i in "${!binaries[@]}"; do
    mkdir -p "f$i"
    cp zelk.in "f$i/zelk.in"
    (cd "f$i" && rm -f zelk.out && "${binaries[$i]}" > console)
    if [ "$i" != 0 ] && { ! cmp -s f0/zelk.out "f$i/zelk.out" || ! cmp -s f0/console "f$i/console"; }; then
      echo "$kind: ${names[$i]} disagrees with ${names[0]}" >&2
      exit 1
    fi
    if [ "$old" = 1 ]; then
      cp f0/zelk.out "f$i/zelk.old"
      arguments+=(--prepare "cp f$i/zelk.old f$i/zelk.out")
    else
      arguments+=(--prepare "rm -f f$i/zelk.out")
    fi
    arguments+=("env -C f$i ${binaries[$i]}")
  done
  for round in $(seq "$rounds"); do
    if ! hyperfine -N --warmup 3 --runs "$per_round" --export-json "times-$round.json" "${arguments[@]}" \
        > hyperfine.log 2>&1; then
      cat hyperfine.log >&2
      exit 1
    fi
  done
  python3 - "$kind" <<'PY'
import glob, json, statistics, sys
rounds = [json.load(open(f))["results"] for f in sorted(glob.glob("times-*.json"))]
medians = [statistics.median(t for r in rounds for t in r[i]["times"]) for i in range(len(rounds[0]))]
cells = [sys.argv[1]] + [f"{m * 1e3:.1f}" for m in medians] + [f"{m / medians[0]:.3f}" for m in medians[1:]]
print("| " + " | ".join(cells) + " |")
PY
  rm -rf times-*.json f*/
done
