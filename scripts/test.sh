#!/usr/bin/env bash
# Sets up, builds and runs every test suite Skelmir has:
#   the Linux build (preset default), then whatever further suites exist
#   (Windows DLL under wine, sanitizers, fuzzers).
# Exits non-zero on the first failure. Usage: scripts/test.sh [--quick]
#   --quick   only the Linux default build's tests
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
step() { printf '\n== %s ==\n' "$*" >&2; }

if [[ $quick == 1 ]]; then
  scripts/setup.sh
else
  scripts/setup.sh --all
fi

step "Linux build and tests (preset default)"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

[[ $quick == 1 ]] && exit 0

for suite in scripts/suites/*.sh; do
  [[ -e $suite ]] || continue
  step "$(basename "$suite" .sh)"
  bash "$suite"
done
