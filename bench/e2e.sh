#!/usr/bin/env bash
# End-to-end comparison: zelk-80 against `LC_ALL=C wc -w` and `cat` on the
# same generated zelk.in files, run in alternating rounds by hyperfine.
#
# Usage: bench/e2e.sh ZELK-80-BINARY [OUT-DIR]
#   ZELK_BENCH_QUERIES  the k values to run (default "10000 100000 1000000"; add 10000000 for the large runs)
#   ZELK_BENCH_KINDS    the value/bound kinds (default "hcn:narrow hcn:wide")
# Prints, per file, the medians, the ratio zelk-80 / wc, MB/s and the peak RSS
# of zelk-80, and writes them to OUT-DIR/e2e.csv for bench/plot.sh.
set -euo pipefail
zelk=$(realpath "$1")
out=$(realpath -m "${2:-build-bench/results}")
here=$(dirname "$(realpath "$0")")
queries=${ZELK_BENCH_QUERIES:-10000 100000 1000000}
kinds=${ZELK_BENCH_KINDS:-hcn:narrow hcn:wide}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "kind,queries,bytes,zelk_s,wc_s,cat_s,ratio,zelk_mb_s,peak_kib" > "$out/e2e.csv"
printf '%-12s %10s %9s %10s %10s %10s %7s %9s %9s\n' kind k MB zelk-80 'wc -w' cat ratio MB/s 'peak KiB'
for kind in $kinds; do
  for k in $queries; do
    python3 "$here/gen.py" "$k" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
    bytes=$(stat -c %s zelk.in)
    # Five rounds of two runs of each command, so that the three share the machine's moods alike.
    for round in 1 2 3 4 5; do
      hyperfine -N --warmup 1 --runs 2 --export-json "round$round.json" \
        "$zelk" "env LC_ALL=C wc -w zelk.in" "cat zelk.in" >/dev/null 2>&1
    done
    read -r z w c < <(python3 -c '
import glob, json, statistics
rounds = [json.load(open(f))["results"] for f in sorted(glob.glob("round*.json"))]
print(*(statistics.median(t for r in rounds for t in r[i]["times"]) for i in range(3)))')
    peak=$( { /usr/bin/time -f %M "$zelk" >/dev/null; } 2>&1 | tail -n 1)
    ratio=$(python3 -c "print(f'{$z / $w:.3f}')")
    rate=$(python3 -c "print(f'{$bytes / $z / 1e6:.0f}')")
    echo "$kind,$k,$bytes,$z,$w,$c,$ratio,$rate,$peak" >> "$out/e2e.csv"
    printf '%-12s %10s %9.1f %9.1fms %9.1fms %9.1fms %7s %9s %9s\n' "$kind" "$k" \
      "$(python3 -c "print($bytes / 1e6)")" "$(python3 -c "print($z * 1e3)")" \
      "$(python3 -c "print($w * 1e3)")" "$(python3 -c "print($c * 1e3)")" "$ratio" "$rate" "$peak"
  done
done
echo "written: $out/e2e.csv"
