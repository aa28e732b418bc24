#!/usr/bin/env bash
# Instructions and mispredicted branches per query, counted by cachegrind
# (deterministic, unlike times on a shared machine), for zelk-80, the scalar
# parsing loop (bench/sum_loop.cpp) and the contest-style program
# (bench/contest.cpp), on the smallest files of bench/e2e.sh's matrix: small tiny
# (7 MB at 10^6 queries), small narrow (9 MB) and hcn narrow (23 MB; hcn tiny is as large).
#
# Usage: bench/instructions.sh ZELK-80-BINARY [COMPARATOR-DIR]
#   COMPARATOR-DIR             where sum_loop and contest are (default: ZELK-80-BINARY's folder/bench)
#   ZELK_BENCH_IQUERIES        queries per file (default 100000)
#   ZELK_BENCH_IKINDS          VALUES:BOUNDS shapes (default "small:tiny small:narrow hcn:narrow")
# Each program runs on a file of N queries and on one of N/2 (the same values);
# the figure per query is the difference divided by N/2, so that start-up,
# factoring and building the divisor set (the same in both runs: zelk-80 counts
# a few hundred queries without building the set, so a run of one query would
# leave the build in the difference) do not count. The whole N/2 run is printed
# beside.
# Valgrind's CPU reports no AVX-512, so zelk-80 takes its AVX2 path at best here.
set -euo pipefail
zelk=$(realpath "$1")
tools=$(realpath "${2:-$(dirname "$zelk")/bench}")
here=$(dirname "$(realpath "$0")")
n=${ZELK_BENCH_IQUERIES:-100000}
kinds=${ZELK_BENCH_IKINDS:-small:tiny small:narrow hcn:narrow}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

names=(zelk-80 sum_loop contest)
commands=("$zelk" "$tools/sum_loop" "$tools/contest")

# "instructions branches mispredicted" of one run of $1 on ./zelk.in.
count() {
  valgrind --tool=cachegrind --cache-sim=no --branch-sim=yes --cachegrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    awk '/I +refs:/ {gsub(/,/, "", $4); i = $4}
         /Branches:/ {gsub(/,/, "", $3); b = $3}
         /Mispredicts:/ {gsub(/,/, "", $3); m = $3}
         END {print i, b, m}'
}

half=$((n / 2))
echo "cachegrind --branch-sim=yes: per query = (run of $n queries - run of $half) / $((n - half))"
printf '%-14s %-10s %14s %14s %16s %14s\n' shape program 'instr/query' 'branch/query' 'mispred/query' "k = $half instr"
for kind in $kinds; do
  python3 "$here/gen.py" "$half" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
  base=()
  for c in "${commands[@]}"; do base+=("$(count "$c")"); done
  python3 "$here/gen.py" "$n" "${kind%%:*}" "${kind##*:}" --seed 1 -o zelk.in
  for i in "${!commands[@]}"; do
    read -r i0 b0 m0 <<< "${base[$i]}"
    read -r i1 b1 m1 <<< "$(count "${commands[$i]}")"
    awk -v s="$kind" -v p="${names[$i]}" -v n="$((n - half))" -v i0="$i0" -v b0="$b0" -v m0="$m0" -v i1="$i1" -v b1="$b1" -v m1="$m1" \
      'BEGIN {printf "%-14s %-10s %14.1f %14.1f %16.2f %14d\n", s, p, (i1 - i0) / n, (b1 - b0) / n, (m1 - m0) / n, i0}'
  done
done
