#!/usr/bin/env bash
# Builds zelk-80 for 32-bit Windows and runs its tests under Wine's 32-bit
# support. That needs the i386 architecture and wine32, which pull in many
# system packages, so this is kept out of CI; run it by hand, as root.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends wine wine32:i386 wine64 g++-mingw-w64-i686-posix
fi
cmake --preset windows-i686
cmake --build --preset windows-i686 -j "$(nproc)"
export WINEPREFIX="$PWD/build-windows-i686/wine" WINEDEBUG=-all DISPLAY=
wine wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p
# The first program in a new server starts Wine's own services, which keep the
# output pipes of whatever started them open; let them start here, not under ctest.
wine cmd /c exit >/dev/null 2>&1 </dev/null
trap 'wineserver -k || true' EXIT
ctest --preset windows-i686 -j "$(nproc)"
