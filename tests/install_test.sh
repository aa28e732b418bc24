#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, then runs the installed
# zelk-80 on the installed examples/zelk.in and checks that the compressed
# manual page, the copyright file, the compressed changelog and the README
# with its documents and the files they link to are there (that the links
# hold there is the test doc_links_installed).
# Usage: install_test.sh BUILD-DIR [EMULATOR [ARGUMENT...]]
# A cross build names its emulator (qemu-user), which runs the installed program.
set -euo pipefail
build=$1
emulator=("${@:2}")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root/dest" cmake --install "$build" --prefix /opt/zelk >/dev/null
test -x "$root/dest/opt/zelk/bin/zelk-80" || { echo "no executable in bin/"; exit 1; }
gzip -t "$root/dest/opt/zelk/share/man/man1/zelk-80.1.gz" || { echo "no manual page in share/man/man1/"; exit 1; }
test -s "$root/dest/opt/zelk/share/doc/zelk-80/copyright" || { echo "no copyright file in share/doc/zelk-80/"; exit 1; }
gzip -t "$root/dest/opt/zelk/share/doc/zelk-80/changelog.gz" || { echo "no changelog in share/doc/zelk-80/"; exit 1; }
# The README, and docs/ beside it as in the source, and what they link to.
for document in README.md docs/launch.md docs/windows.md CHANGELOG.md zelk-80.cpp examples/zelk.in; do
  test -s "$root/dest/opt/zelk/share/doc/zelk-80/$document" || { echo "no $document in share/doc/zelk-80/"; exit 1; }
done

mkdir "$root/run"
cp "$root/dest/opt/zelk/share/doc/zelk-80/examples/zelk.in" "$root/run/"
console=$(cd "$root/run" && "${emulator[@]}" "$root/dest/opt/zelk/bin/zelk-80")
[ "$console" = "12 18" ] || { echo "console line: '$console'"; exit 1; }
[ "$(cat "$root/run/zelk.out")" = "$(printf '4\n1\n0\n4')" ] || { echo "zelk.out:"; cat "$root/run/zelk.out"; exit 1; }
echo "installed zelk-80 and its documents work"
