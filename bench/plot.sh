#!/usr/bin/env bash
# Charts for docs/performance.md, written to docs/: run time against k for zelk-80 and the three
# comparators (bench/e2e.sh on hcn values with wide bounds), and factoring time
# against the size of the value (the FactorBits microbenchmark).
#
# Usage: bench/plot.sh BUILD-DIR   (a build configured with -DZELK_BENCH=ON; needs gnuplot)
set -euo pipefail
build=$(realpath "$1")
root=$(dirname "$(dirname "$(realpath "$0")")")
results="$build/results"
mkdir -p "$results" "$root/docs"

ZELK_BENCH_KINDS="hcn:wide" ZELK_BENCH_INSTRUCTIONS=0 ZELK_BENCH_RUNS="${ZELK_BENCH_RUNS:-10}" \
  ZELK_BENCH_QUERIES="${ZELK_BENCH_QUERIES:-10000 30000 100000 300000 1000000 3000000}" "$root/bench/e2e.sh" "$build/zelk-80" "$results"
"$build/bench/micro" --benchmark_filter='^FactorBits' --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"FactorBits\//{split($1, a, "/"); gsub(/"/, "", a[2]); print a[2], $4 / 1000}' > "$results/factor.dat"
# queries, then zelk-80, the contest-style program, the scalar loop and the AVX2 tokeniser (0 where it was
# left out), by column name.
awk -F, 'NR == 1 {for (i = 1; i <= NF; ++i) col[$i] = i; next}
         {print $2, $col["zelk_s"], $col["contest_s"], $col["sum_loop_s"], ("tokenise_avx2_s" in col) ? $col["tokenise_avx2_s"] : 0}' \
  "$results/e2e.csv" > "$results/e2e.dat"

gnuplot <<PLOT
set terminal pngcairo size 800,500 font ",11" noenhanced
set grid
set key top left

set output "$root/docs/runtime.png"
set title "Run time against the number of queries (hcn values, wide bounds)"
set logscale xy
set xlabel "queries k"
set ylabel "median time (s)"
plot "$results/e2e.dat" using 1:2 with linespoints title "zelk-80", \
     "$results/e2e.dat" using 1:3 with linespoints title "contest-style program (bench/contest.cpp)", \
     "$results/e2e.dat" using 1:4 with linespoints title "scalar summing loop (bench/sum_loop.cpp)", \
     "$results/e2e.dat" using 1:(\$5 > 0 ? \$5 : 1/0) with linespoints title "AVX2 tokeniser that writes (bench/tokenise_avx2.cpp)"

set output "$root/docs/factoring.png"
set title "Factoring a product of two primes of half its size each"
unset logscale x
set logscale y
set xlabel "bits of the value"
set ylabel "mean time (ms)"
plot "$results/factor.dat" using 1:2 with linespoints title "zelk-80 factor()"
PLOT
echo "written: $root/docs/runtime.png $root/docs/factoring.png"
