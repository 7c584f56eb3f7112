#!/usr/bin/env bash
# Every fuzz target for a bounded time; any crash, leak, hang or sanitizer
# report fails. Targets run side by side, as many as there are cores.
#   FUZZ_SECONDS (default 60) sets the time per target.
# A crash leaves its input in build-fuzz/<name>-crash-*; the log names it.
# Keep it as a regression test by copying it into fuzz/corpus/<name>/ under
# a name that says what it does: ctest replays that folder (fuzz_corpus_<name>)
# in the default and asan builds, and it seeds later fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Leaks inside Debian's codec libraries are theirs, not ours (see the file).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${FUZZ_SECONDS:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "30-fuzz.sh: FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2; exit 2; }
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

# Scratch files (settings, audio) go to a memory file system where there is
# one: the targets write and sync a file per input.
scratch_root=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && scratch_root=/dev/shm
work=$(mktemp -d "$scratch_root/skelmir-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_target() {
  local target=$1 name=${1##*/fuzz_}
  local corpus="$work/corpus-$name" log="build-fuzz/fuzz_$name.log"
  mkdir -p "$corpus" "$work/tmp-$name"
  cp -r fuzz/corpus/"$name"/. "$corpus"/ 2>/dev/null || true
  rm -f build-fuzz/"$name"-crash-* build-fuzz/"$name"-leak-* build-fuzz/"$name"-timeout-* \
        build-fuzz/"$name"-oom-*
  # -len_control=0: long inputs from the start; values are cut at 1023
  # characters, and a short run would otherwise never reach that length.
  if TMPDIR="$work/tmp-$name" "$target" -max_total_time="$seconds" -max_len=8192 -len_control=0 -timeout=25 \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="build-fuzz/${name}-" \
        "$corpus" >"$log" 2>&1; then
    echo "fuzz_$name: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$log" | tail -1 || true)" >&2
    return 0
  fi
  {
    echo "fuzz_$name FAILED; last lines of $log:"
    tail -40 "$log"
    for artifact in build-fuzz/"$name"-*; do
      [[ -f $artifact ]] || continue
      echo "input: $artifact  (replay: build-fuzz/fuzz/fuzz_$name $artifact;"
      echo "       keep it: cp $artifact fuzz/corpus/$name/<what-it-does>)"
    done
  } >&2
  return 1
}

targets=(build-fuzz/fuzz/fuzz_*)
[[ -x ${targets[0]} ]] || { echo "30-fuzz.sh: no fuzz targets were built" >&2; exit 1; }
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time" >&2
status=0
pids=()
for target in "${targets[@]}"; do
  [[ -x $target ]] || continue
  run_target "$target" &
  pids+=($!)
  if (( ${#pids[@]} >= jobs )); then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
