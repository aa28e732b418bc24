# matrix.sh - the settings that bench/e2e.sh, bench/paths.sh and bench/new_zelk_out.sh share,
# sourced by each: the shapes of the matrix, the queries per zelk.in, and hyperfine's runs split
# into rounds, each from its environment variable as those scripts' heads describe.
#
# Cost: none of its own. Not a test: never run by ctest.
queries=${ZELK_BENCH_QUERIES:-1000000}
default_kinds=
for values in small semiprime prime zero hcn; do
  for bounds in tiny narrow wide; do default_kinds+=" $values:$bounds"; done
done
kinds=${ZELK_BENCH_KINDS:-$default_kinds}
runs=${ZELK_BENCH_RUNS:-30}
rounds=${ZELK_BENCH_ROUNDS:-5}
# Each round runs every command in turn, so that a phase of a noisy machine falls on all alike.
per_round=$(( (runs + rounds - 1) / rounds ))
