#!/usr/bin/env bash
# Builds the 32-bit Windows plug-in file (preset windows-i686, build-win32/)
# and runs its tests under wine: the cross-compiled unit tests, a Windows host
# that loads build-win32/Skelmir.svp, the checks of its exports, imports and
# version resource, and the comparison with the Linux build's output. Leaves
# the release zip of the plug-in in build-win32/.
#
# Needs the packages of scripts/setup.sh --windows. Asks nothing, opens no
# window, needs no display. Usage: scripts/windows-tests.sh [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
step() { printf '\n== %s ==\n' "$*" >&2; }

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-windres i686-w64-mingw32-objdump wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows-tests.sh: $tool is missing; install it with scripts/setup.sh --windows" >&2
    exit 1
  fi
done
if [[ ! -d /usr/src/googletest/googletest ]]; then
  echo "windows-tests.sh: no GoogleTest sources in /usr/src/googletest; run scripts/setup.sh" >&2
  exit 1
fi

# The Windows build's output is compared with the Linux build's.
step "Linux programs for the comparison (preset default)"
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake --preset default </dev/null
fi
cmake --build --preset default -j "$jobs" --target skelmir_parity skelmir_plugin </dev/null

# A wine prefix of the build's own, made up front so that a failure here is
# reported as such. No Mono or Gecko installer (they would ask), no display.
export WINEPREFIX=$PWD/build-win32/wineprefix
# No menu builder: it would write menu entries and file types into ~/.local
# and ~/.config.
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
step "wine prefix $WINEPREFIX"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  if ! timeout 300 wineboot --init </dev/null >build-win32/wineboot.log 2>&1; then
    echo "windows-tests.sh: wineboot --init failed or timed out; see build-win32/wineboot.log" >&2
    exit 1
  fi
  timeout 120 wineserver -w </dev/null || true
  rm -f build-win32/wineboot.log
fi
# Stop this prefix's wine server on the way out, so nothing lingers.
trap 'wineserver -k >/dev/null 2>&1 </dev/null || true' EXIT

step "Windows build (preset windows-i686)"
cmake --preset windows-i686 </dev/null
cmake --build --preset windows-i686 -j "$jobs" </dev/null
# The release zip, build-win32/skelmir-plugin-win32-VERSION.zip.
cmake --build --preset windows-i686 --target package </dev/null

step "Windows tests under wine"
ctest --preset windows-i686 -j "$jobs" "$@" </dev/null
