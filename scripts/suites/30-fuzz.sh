#!/usr/bin/env bash
# Every fuzz target for a bounded time; any crash, leak or sanitizer report fails.
#   FUZZ_SECONDS (default 60) sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  corpus=$(mktemp -d)
  cp -r fuzz/corpus/"$name"/. "$corpus"/ 2>/dev/null || true
  echo "fuzz_$name: ${seconds}s" >&2
  if ! "$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 -artifact_prefix="build-fuzz/${name}-" "$corpus" \
        >"build-fuzz/fuzz_$name.log" 2>&1; then
    echo "fuzz_$name FAILED; last lines of build-fuzz/fuzz_$name.log:" >&2
    tail -40 "build-fuzz/fuzz_$name.log" >&2
    status=1
  else
    grep -E "^#[0-9]+.*(DONE|pulse)" "build-fuzz/fuzz_$name.log" | tail -1 >&2 || true
  fi
  rm -rf "$corpus"
done
exit $status
