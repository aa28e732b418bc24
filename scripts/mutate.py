#!/usr/bin/env python3
"""Takes each fast path's work away in turn, and checks that the tests notice.

Each change in MUTANTS is small and leaves every answer of the program the same
(the work goes to the code behind the fast path, which gives the same values),
or changes none of them but where a path is chosen: a suite that only compares
outputs would let all of them pass. The tree as it is (committed or not) is
copied into a scratch folder and built there once; then, one change at a time,
the change is made in the copy, the tests it names are rebuilt and run, and the
file is put back. A change survives if its tests pass.

    python3 scripts/mutate.py                # every change
    python3 scripts/mutate.py rank-avx512-never-taken writer-writes-every-line
    python3 scripts/mutate.py --list
    python3 scripts/mutate.py --work /tmp/zelk-mutants --keep --jobs 4
    python3 scripts/mutate.py --filter '*_emulated' rank-avx512-never-taken

--filter runs only the tests that match a GoogleTest filter: '*_emulated', the
tests of the emulated copies of the paths (tests/emulated/), shows which changes
a machine without the paths' instruction sets kills, as only those copies run
the paths there.

Prints one line per change (killed, by which test, or SURVIVED) and ends with
status 1 if any survived, 2 if the copy does not build or its tests fail before
any change. How long it takes, and what it found: docs/soundness.md.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# (name, file, text in it, replaced by, test executables that must notice; default unit_tests)
MUTANTS = [
    ("reader-simd-decides-nothing", "src/read/simd_stage2.hpp",
     "const std::size_t wanted = token_ends(buffer, pos, end, max, ends);",
     "const std::size_t wanted = token_ends(buffer, pos, end, max, ends) & 0;"),
    ("reader-sse2-decides-nothing", "src/read/path_sse2.cpp",
     "const std::size_t wanted = token_ends(buffer, pos, end, max, ends);",
     "const std::size_t wanted = token_ends(buffer, pos, end, max, ends) & 0;"),
    ("reader-portable-fast-loop-off", "src/read/path_portable.cpp",
     "for (; count < max; ++count) {",
     "for (; count < max && max == 0; ++count) {"),
    ("reader-never-asks-its-path", "src/read/reader.hpp",
     "path_->tokens(buffer_, pos_, end_, max, values, ends_.data());",
     "path_->tokens(buffer_, pos_, end_, max, values, ends_.data()) & 0;"),
    ("reader-avx2-short-never-by-vector", "src/read/path_avx2.cpp",
     "return _mm256_testz_si256(refused, refused);",
     "return _mm256_testz_si256(refused, refused) && false;"),
    ("reader-avx512-short-never-by-vector", "src/read/path_avx512.cpp",
     "{ return _mm512_test_epi64_mask(v, v) == 0xFF; }",
     "{ return _mm512_test_epi64_mask(v, v) == 0xFF && false; }"),
    ("reader-simd-short-step-skipped", "src/read/simd_stage2.hpp",
     "while (wanted - count >= kShortTokens && short_tokens(",
     "while (wanted - count >= 2 * kTokenBatch && short_tokens("),
    ("reader-simd-medium-never-by-vector", "src/read/simd_stage2.hpp",
     "_mm256_movemask_epi8(_mm256_bslli_epi128(_mm256_and_si256(below, starts), 1)));",
     "_mm256_movemask_epi8(_mm256_bslli_epi128(_mm256_and_si256(below, starts), 1))) & 0;"),
    ("reader-simd-medium-step-skipped", "src/read/simd_stage2.hpp",
     "std::min(kSample, wanted - count), 16) <= kSampleLong) {",
     "std::min(kSample, wanted - count), 16) <= kSampleLong && max == 0) {"),
    ("reader-sse2-short-never-by-word", "src/read/path_sse2.cpp",
     "if (__builtin_expect(others != 0, 1)) {",
     "if (__builtin_expect(others != 0 && end == 0, 1)) {"),
    ("reader-simd-long-never-by-vector", "src/read/simd_stage2.hpp",
     "if (n - 1 > 18 || !is_space(",
     "if (n - 1 > 6 || !is_space("),
    ("reader-sse2-long-never-by-vector", "src/read/path_sse2.cpp",
     "n - 1 <= 18 && starts != 0",
     "n - 1 <= 6 && starts != 0"),
    ("slowest-path-chosen", "src/cpu/path_registry.hpp",
     "chosen_ = available_[0];",
     "chosen_ = available_[count_ - 1];",
     ["unit_tests", "reader_path_library_tests"]),
    ("avx512bw-not-detected", "src/cpu/features.hpp",
     "if (__builtin_cpu_supports(name))",
     "if (__builtin_cpu_supports(name) && Feature::feature != Feature::avx512bw)",
     ["unit_tests", "reader_path_library_tests"]),
    ("popcnt-not-detected", "src/cpu/features.hpp",
     "if (__builtin_cpu_supports(name))",
     "if (__builtin_cpu_supports(name) && Feature::feature != Feature::popcnt)",
     ["unit_tests", "reader_path_library_tests"]),
    ("rank-avx512-never-taken", "src/count/rank_avx512.cpp",
     "bool takes(int halvings) { return (std::size_t{1} << halvings) <= kMost; }",
     "bool takes(int halvings) { return halvings < 0; }"),
    ("rank-portable-takes-nothing", "src/count/sorted_ranks.cpp",
     "bool takes_all(int) { return true; }",
     "bool takes_all(int) { return false; }"),
    ("rank-set-ignores-the-chosen-path", "src/count/sorted_ranks.cpp",
     "path_ = rank::chosen().takes(halvings_) ? &rank::chosen() : &rank::portable;",
     "path_ = rank::chosen().takes(halvings_) ? &rank::portable : &rank::portable;"),
    ("rank-avx512-reflects-by-the-portable-path", "src/count/rank_avx512.cpp",
     "reflection_avx512::by_table};",
     "by_table::portable};"),
    ("reflection-ignores-the-chosen-path", "src/count/reflection.cpp",
     "path_{&rank::chosen()}",
     "path_{&rank::portable}"),
    ("buckets-always-coarsened", "src/count/bucket_index.cpp",
     "while (buckets() > divisors + 64)",
     "while (buckets() > divisors / 4 + 64)"),
    ("large-set-never-reflects", "src/count/large_set.cpp",
     "if (!index_.built() && by_reflection(group, counts))",
     "if (!index_.built() && group.size() == 0 && by_reflection(group, counts))"),
    ("large-set-table-keys-to-the-list", "src/count/large_set.cpp",
     "if (m > table_above) {",
     "if (m > table_above && m == 0) {"),
    ("large-set-never-walks", "src/count/large_set.cpp",
     "if (deep > kWalkedAtOnce || tally_.walked + deep > kWalkedMost)",
     "if (deep > 0 || tally_.walked + deep > kWalkedMost)"),
    ("count-never-sorted", "src/count/divisors.cpp",
     "if (divisors <= kSortedMost)",
     "if (divisors <= kSortedMost && ranges == 0)"),
    ("count-never-walks", "src/count/divisors.cpp",
     "return ranges < kWalkBelow ? Method::walk : Method::buckets;",
     "return ranges < kWalkBelow && ranges == 0 ? Method::walk : Method::buckets;"),
    ("format-sse41-never-by-vector", "src/io/format_sse41.cpp",
     "} else if (!many_long(batch, size)) {",
     "} else if (!many_long(batch, size) || size > 0) {"),
    ("format-sse41-always-near-the-end", "src/io/format_sse41.cpp",
     "if (!room_for(size, out, full)) {",
     "if (!room_for(size, out, full) || size > 0) {"),
    ("sse41-not-detected", "src/cpu/features.hpp",
     "if (__builtin_cpu_supports(name))",
     "if (__builtin_cpu_supports(name) && Feature::feature != Feature::sse41)"),
    ("writer-ignores-the-chosen-formatter", "src/io/writer.cpp",
     "path_{format::chosen()},",
     "path_{format::portable},"),
    ("writer-writes-every-line", "src/io/writer.cpp",
     "if (end >= full) {",
     "if (end > start) {"),
]


def run(command, cwd, quiet=True):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE if quiet else None,
                          stderr=subprocess.STDOUT if quiet else None, text=True)


def failed_tests(output):
    names = []
    for line in output.splitlines():
        if line.startswith("[  FAILED  ] ") and " test, listed below" not in line and " tests, listed below" not in line:
            name = line[len("[  FAILED  ] "):].split(" ")[0].rstrip(",")
            if name not in names:
                names.append(name)
    return names


def run_tests(build, executables, test_filter):
    """Whether every executable passes; the first failing test's name otherwise."""
    for executable in executables:
        result = run([os.path.join(build, "tests", executable), "--gtest_brief=1", "--gtest_fail_fast",
                      f"--gtest_filter={test_filter}"], build)
        if result.returncode != 0:
            names = failed_tests(result.stdout)
            return False, f"{executable}: {names[0] if names else 'status ' + str(result.returncode)}"
    return True, ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("names", nargs="*", help="the changes to make (all if none)")
    parser.add_argument("--work", help="scratch folder (default: a new temporary one)")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--list", action="store_true", help="list the changes and stop")
    parser.add_argument("--filter", default="*", help="run only the tests that match this GoogleTest filter")
    args = parser.parse_args()

    mutants = [m if len(m) == 5 else (*m, ["unit_tests"]) for m in MUTANTS]
    if args.list:
        for name, path, old, new, _ in mutants:
            print(f"{name}: {path}: {old!r} -> {new!r}")
        return 0
    unknown = [n for n in args.names if n not in {m[0] for m in mutants}]
    if unknown:
        parser.error(f"no such change: {', '.join(unknown)} (see --list)")
    chosen = [m for m in mutants if not args.names or m[0] in args.names]

    source = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=os.path.dirname(os.path.abspath(__file__)),
                            stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    work = args.work or tempfile.mkdtemp(prefix="zelk-mutants-")
    tree = os.path.join(work, "tree")
    build = os.path.join(work, "build")
    started = time.monotonic()

    # The tracked files as they are in the working tree, into a copy of its own.
    files = subprocess.run(["git", "ls-files", "-z"], cwd=source, stdout=subprocess.PIPE, check=True).stdout
    shutil.rmtree(tree, ignore_errors=True)
    for name in files.decode().split("\0"):
        if name and os.path.isfile(os.path.join(source, name)):
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(tree, name))

    # Every change must find its text once, before anything is built.
    for name, path, old, _, _ in chosen:
        with open(os.path.join(tree, path), encoding="utf-8") as f:
            copies = f.read().count(old)
        if copies != 1:
            print(f"{name}: {path} holds {copies} copies of {old!r}, not one")
            return 2

    targets = sorted({t for m in chosen for t in m[4]})
    print(f"copy of {source} in {tree}; building {', '.join(targets)}", flush=True)
    configure = run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DZELK_TEST_ONE_FILE=OFF"], work)
    if configure.returncode != 0:
        print(configure.stdout)
        return 2

    def build_targets():
        return run(["cmake", "--build", build, "-j", str(args.jobs), "--target", *targets], work)

    built = build_targets()
    if built.returncode != 0:
        print(built.stdout)
        return 2
    passed, failure = run_tests(build, targets, args.filter)
    if not passed:
        print(f"the tests fail before any change ({failure})")
        return 2
    print(f"built and passed unchanged in {time.monotonic() - started:.0f} s", flush=True)

    survivors = []
    for name, path, old, new, executables in chosen:
        file = os.path.join(tree, path)
        with open(file, encoding="utf-8") as f:
            original = f.read()
        began = time.monotonic()
        try:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original.replace(old, new))
            built = build_targets()
            if built.returncode != 0:
                print(f"{name}: does not compile\n{built.stdout[-3000:]}")
                return 2
            passed, failure = run_tests(build, executables, args.filter)
        finally:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original)
        seconds = time.monotonic() - began
        if passed:
            survivors.append(name)
            print(f"{name}: SURVIVED ({seconds:.0f} s)", flush=True)
        else:
            print(f"{name}: killed by {failure} ({seconds:.0f} s)", flush=True)

    print(f"{len(chosen) - len(survivors)} of {len(chosen)} changes killed, "
          f"{len(survivors)} survived{': ' + ', '.join(survivors) if survivors else ''}; "
          f"{time.monotonic() - started:.0f} s in all")
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
