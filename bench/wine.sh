#!/usr/bin/env bash
# zelk-80.exe under Wine against the plainest programs that do part of its
# job, on the input shapes at the limit of one core, in one hyperfine run:
# an empty program (Wine's start-up, which every time includes), and the scalar
# summing loop (bench/sum_loop.cpp) reading in binary mode and in the
# C runtime's text mode. The comparators are built here with MinGW-w64 -O2.
# Then strace counts the write calls that reach zelk.out.
#
# Usage: bench/wine.sh ZELK-80-EXE [OUT-DIR]
#   ZELK_WINE_QUERIES  queries per file (default 1000000)
#   ZELK_WINE_RUNS     rounds, each one run of every command on a file (default 15)
#   ZELK_WINE_SHAPES   value:bounds pairs (default: the nine below)
#   ZELK_WINE_BASELINE another zelk-80.exe (an older build) to time in the same rounds
#   ZELK_MINGW_CXX     the compiler for the comparators (default x86_64-w64-mingw32-g++-posix)
#   WINEPREFIX         the Wine prefix to use (default: a new one in OUT-DIR)
# Prints, per shape, the medians over the rounds less the empty program's, zelk-80.exe's
# ratio to the binary-mode loop, and writes OUT-DIR/wine.json (hyperfine's)
# and OUT-DIR/wine.csv, with the date, build and machine in OUT-DIR/run.json:
# `bench/tables.py wine OUT-DIR` makes docs/windows.md's figures of them.
# Needs wine, hyperfine, strace and python3.
set -euo pipefail
exe=$(realpath "$1")
out=$(realpath -m "${2:-build-windows-x86_64/bench-wine}")
here=$(dirname "$(realpath "$0")")
queries=${ZELK_WINE_QUERIES:-1000000}
runs=${ZELK_WINE_RUNS:-15}
shapes=${ZELK_WINE_SHAPES:-small:tiny small:narrow small:wide semiprime:narrow semiprime:wide prime:wide zero:wide hcn:narrow hcn:wide}
cxx=${ZELK_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
baseline=${ZELK_WINE_BASELINE:+$(realpath "$ZELK_WINE_BASELINE")}
mkdir -p "$out"
python3 "$here/tables.py" record "$out" "$exe" bench/wine.sh
work=$(mktemp -d)
export WINEPREFIX=${WINEPREFIX:-$out/wine} WINEDEBUG=-all DISPLAY=
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

"$cxx" -O2 -static "$here/sum_loop.cpp" -o "$work/sum_loop.exe"
printf 'int main() { return 0; }\n' > "$work/empty.cpp"
"$cxx" -O2 -static "$work/empty.cpp" -o "$work/empty.exe"

# One server for every run, started as CI starts it (.ci/run), so that no run pays for starting it.
wine wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null

list=
for shape in $shapes; do
  mkdir -p "$work/$shape"
  python3 "$here/gen.py" "$queries" "${shape%%:*}" "${shape##*:}" --seed 1 -o "$work/$shape/zelk.in"
  list+=${list:+,}$shape
done

# Round after round of one run of each command, so that the four share the machine's moods alike;
# round 0 only warms the caches and Wine up.
commands=("cd $work/{shape} && wine $exe >/dev/null" "cd $work/{shape} && wine $work/empty.exe"
          "cd $work/{shape} && wine $work/sum_loop.exe >/dev/null"
          "cd $work/{shape} && wine $work/sum_loop.exe --text >/dev/null")
if [ -n "$baseline" ]; then
  cp "$baseline" "$work/baseline.exe"
  commands+=("cd $work/{shape} && wine $work/baseline.exe >/dev/null")
fi
hyperfine --runs 1 --style none -L round "$(seq -s, 0 "$runs")" -L shape "$list" --export-json "$out/wine.json" \
  "${commands[@]}" >/dev/null

# Write calls on zelk.out's descriptor (strace -y names each descriptor's file), and the blocks it takes.
for shape in $shapes; do
  (cd "$work/$shape" && strace -f -y -e trace=write,writev -o "$work/$shape/trace" wine "$exe" >/dev/null)
  bytes=$(stat -c %s "$work/$shape/zelk.out")
  writes=$(grep -c 'zelk\.out>' "$work/$shape/trace" || true)
  echo "$shape $(stat -c %s "$work/$shape/zelk.in") $bytes $writes"
done > "$work/writes"

python3 - "$out/wine.json" "$work/writes" "$out/wine.csv" <<'EOF'
import json, statistics, sys
def program(command):
    return "text loop" if "--text" in command else "binary loop" if "sum_loop.exe" in command else \
        "empty" if "empty.exe" in command else "baseline" if "baseline.exe" in command else "zelk-80.exe"
times = {}
for r in json.load(open(sys.argv[1]))["results"]:
    if r["parameters"]["round"] != "0":
        times.setdefault(f"{program(r['command'])} {r['parameters']['shape']}", []).extend(r["times"])
results = {name: statistics.median(values) for name, values in times.items()}
writes = {line.split()[0]: line.split()[1:] for line in open(sys.argv[2])}
has_baseline = any(name.startswith("baseline ") for name in results)
rows = ["shape,zelk_in_bytes,zelk_out_bytes,writes,empty_s,zelk_s,binary_s,text_s,ratio_to_binary,baseline_s"]
print(f"{'shape':18} {'zelk.in MB':>10} {'empty ms':>9} {'zelk-80':>8} {'binary':>7} {'text':>7} {'ratio':>6}"
      f" {'writes':>7} {'blocks':>7}" + (f" {'baseline':>9}" if has_baseline else "") + "  (ms less the empty program's)")
for shape, (in_bytes, out_bytes, count) in writes.items():
    empty = results[f"empty {shape}"]
    zelk, binary, text = (results[f"{name} {shape}"] - empty for name in ("zelk-80.exe", "binary loop", "text loop"))
    baseline = results[f"baseline {shape}"] - empty if has_baseline else float("nan")
    blocks = -(-int(out_bytes) // 65536)
    print(f"{shape:18} {int(in_bytes) / 1e6:10.1f} {empty * 1e3:9.0f} {zelk * 1e3:8.0f} {binary * 1e3:7.0f}"
          f" {text * 1e3:7.0f} {zelk / binary:6.2f} {count:>7} {blocks:>7}"
          + (f" {baseline * 1e3:9.0f}" if has_baseline else ""))
    rows.append(f"{shape},{in_bytes},{out_bytes},{count},{empty:.4f},{zelk:.4f},{binary:.4f},{text:.4f},"
                f"{zelk / binary:.3f},{baseline:.4f}")
open(sys.argv[3], "w").write("\n".join(rows) + "\n")
EOF
