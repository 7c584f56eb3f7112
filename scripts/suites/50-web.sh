#!/usr/bin/env bash
# The web edition: the module and its unit tests built with emscripten (the
# tests run under node), the site, and the browser tests in headless
# Chromium, which compare the page with the native build (preset default).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/setup.sh --web

# The native programs the page is compared with; scripts/test.sh has built
# them just before, so this is quick there.
[[ -f build/CMakeCache.txt ]] || cmake --preset default
cmake --build --preset default -j "$jobs" --target skelmir skelmir_plugin skelmir_frame_hashes

cmake --preset web
cmake --build --preset web -j "$jobs"
ctest --preset web -j "$jobs"

# One file at a time: each starts its own browser.
status=0
for tests in tests/web/*.test.mjs; do
  node --test "$tests" || status=1
done
exit $status
