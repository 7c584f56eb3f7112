#!/bin/sh
# Runs a Windows program under wine, quietly and without any window:
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is created on first use (once, even when several tests start at the
# same moment). Nothing here waits for input.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGS...]" >&2
  exit 2
fi
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
# No .NET or browser engine: their installers would ask. No menu builder:
# it writes menu entries and file types into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One creator; the others wait for it.
  flock "$WINEPREFIX.lock" sh -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      timeout 300 wineboot --init </dev/null >/dev/null 2>&1 || {
        echo "wine-run.sh: could not create the wine prefix $WINEPREFIX" >&2; exit 1; }
      timeout 60 wineserver -w || true
    fi'
fi
# Now and then a program loses its connection to the wine server as it
# starts ("wine client error:0: recvmsg: Connection reset by peer"), before
# any of its own code has run; that one failure of wine's, and only that, is
# tried once more.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
wine "$@" </dev/null 2>"$errors" || status=$?
if [ "$status" -ne 0 ] && grep -q '^wine client error:.*Connection reset by peer' "$errors"; then
  cat "$errors" >&2
  echo "wine-run.sh: the wine server dropped the connection; running $1 again" >&2
  status=0
  wine "$@" </dev/null 2>"$errors" || status=$?
fi
cat "$errors" >&2
exit "$status"
