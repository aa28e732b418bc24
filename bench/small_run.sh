#!/usr/bin/env bash
# The cost of one small run: zelk-80 against a static C program doing the same
# reads and writes (bench/small_run.c), by task-clock and page faults (which do
# not vary from run to run) under `perf stat -r`, in alternating rounds; then
# 1000 runs of each zelk-80 given on 1000 small files whose values are products
# of two random 31-bit primes, by total wall time.
#
# Usage: bench/small_run.sh ZELK-80 C-COMPARATOR [OTHER-ZELK-80...]
#   e.g. bench/small_run.sh build-bench/zelk-80 build-bench/bench/small_run_c /tmp/main/build/zelk-80
set -euo pipefail
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '12 18 1\n1 6\n' > zelk.in
"${binaries[0]}" >/dev/null && cp zelk.out zelk.expected
"${binaries[1]}" >/dev/null && cmp -s zelk.out zelk.expected || { echo "the comparator disagrees"; exit 1; }

echo "task-clock of one small run (ms) and its page faults, perf stat -r 200, five alternating rounds:"
for round in 1 2 3 4 5; do
  line="round $round:"
  for b in "${binaries[@]}"; do
    stats=$(perf stat -x, -r 200 -e task-clock,page-faults "$b" 2>&1 >/dev/null)
    ms=$(awk -F, '/task-clock/{print $1}' <<<"$stats")
    faults=$(awk -F, '/page-faults/{printf "%.0f", $1}' <<<"$stats")
    line+=" $(basename "$(dirname "$b")")/$(basename "$b")=$ms ($faults faults)"
  done
  echo "$line"
done

# 1000 folders of one small zelk.in each: a = p*q, b = -p*q*r, three queries.
python3 - <<'PY'
import os, random
random.seed(1)
def prime(bits):
    while True:
        p = random.getrandbits(bits) | (1 << (bits - 1)) | 1
        if all(p % d for d in range(3, int(p ** 0.5) + 1, 2)):
            return p
for i in range(1000):
    p, q = prime(31), prime(31)
    os.mkdir(f"f{i}")
    with open(f"f{i}/zelk.in", "w") as f:
        f.write(f"{p * q} {-p * q * random.choice([1, 2])}\n3\n1 {p}\n{-q} {q}\n{p} {p * q}\n")
PY
echo "1000 runs on files of 31-bit semiprimes, total wall seconds, three alternating rounds:"
for round in 1 2 3; do
  line="round $round:"
  for b in "${binaries[@]}"; do
    [ "$b" = "${binaries[1]}" ] && continue
    start=$(date +%s.%N)
    for d in f*/; do (cd "$d" && "$b" >/dev/null); done
    line+=" $(basename "$(dirname "$b")")/$(basename "$b")=$(echo "$(date +%s.%N) - $start" | bc)"
  done
  echo "$line"
done
