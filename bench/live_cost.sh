#!/usr/bin/env bash
# What `skelmir live` costs at 1920x1080 and 3840x2160, 60 fps, while music
# plays (both drawn at 720 rows, the larger stretched by the renderer): the
# CPU time of each of its threads over a stretch of the demo piece, as a
# share of one core, read from /proc/PID/task/*/schedstat (time on a CPU, in
# ns) at both ends of the stretch. A private PulseAudio server with a null
# output and a private 1920x1080 Xvfb (bench/live_env.sh); paplay plays the
# demo piece into the output and skelmir live captures its monitor. The
# sound server's and the X server's time over the same stretch is shown
# beside it (theirs, not the program's).
# Each renderer named is one run: "default" is skelmir's own choice, any
# other is handed to SDL as SDL_RENDER_DRIVER (e.g. opengl).
# At 3840x2160 the target is at most a fifth of a core for skelmir's own
# threads (the GL driver's rasterizer threads are shown on their own).
#   bench/live_cost.sh [--seconds S] [--renderers "default opengl"] [--sizes "1920x1080 3840x2160"]
#                      [--draw-size SIZE]
#   (build/ built first; BUILD=folder takes the programs from another build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=15
renderers="default opengl"
sizes="1920x1080 3840x2160"
draw=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --renderers) renderers=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --draw-size) draw=(--draw-size "$2"); shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "live_cost.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
build=${BUILD:-build}
[[ -x $build/skelmir ]] || { echo "build $build first" >&2; exit 1; }
source bench/live_env.sh
live_env_start 3840x2160
export XDG_CONFIG_HOME=$live_dir/config
"$build/skelmir" settings "$live_dir/defaults.ini" >/dev/null 2>&1
"$build/skelmir" demo --wav "$live_dir/demo.wav" --quiet

# The clock in ns, frames logged so far, resident memory in kB, then
# "thread ns" for each thread of process $1: its main thread as "main", the
# others by name.
snapshot() {
  date +%s%N
  wc -l <"$live_dir/frames.log"
  awk '/^VmRSS/ {print $2}' /proc/"$1"/status
  for t in /proc/"$1"/task/*; do
    local name
    name=$(tr ' ' _ <"$t/comm")
    [[ ${t##*/} == "$1" ]] && name=main
    printf '%s %s\n' "$name" "$(cut -d' ' -f1 "$t/schedstat")"
  done
  for other in "$live_pulse_pid" "$live_xvfb_pid"; do
    printf 'server:%s %s\n' "$(tr ' ' _ </proc/"$other"/comm)" "$(cut -d' ' -f1 /proc/"$other"/schedstat)"
  done
}

for size in $sizes; do
for renderer in $renderers; do
  if [[ $renderer == default ]]; then unset SDL_RENDER_DRIVER; else export SDL_RENDER_DRIVER=$renderer; fi
  "$build/skelmir" live --size "$size" "${draw[@]}" --settings "$live_dir/defaults.ini" --frame-log "$live_dir/frames.log" \
    2>"$live_dir/live.log" &
  live_app_pid=$!
  live_wait_for_sound
  # The 20 s piece over and over, however long the stretch.
  (while paplay "$live_dir/demo.wav" 2>/dev/null; do :; done) &
  player=$!
  sleep 2
  snapshot "$live_app_pid" >"$live_dir/before"
  sleep "$seconds"
  snapshot "$live_app_pid" >"$live_dir/after"
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  pkill -P "$player" paplay 2>/dev/null || true
  kill -TERM "$live_app_pid"
  wait "$live_app_pid" || true
  live_app_pid=
  echo "skelmir live at $size, renderer: $renderer, ${seconds} s of the demo piece, on $(nproc) cores:"
  # Threads of the same name are added up (SDL's helpers, the GL driver's
  # rasterizers); shares are of one core.
  awk '
    FNR == 1 { if (FILENAME ~ /before$/) t0 = $1; else t1 = $1; next }
    FNR == 2 { if (FILENAME ~ /before$/) f0 = $1; else f1 = $1; next }
    FNR == 3 { if (FILENAME ~ /before$/) r0 = $1; else r1 = $1; next }
    FILENAME ~ /before$/ { b[$1] += $2; next }
    { a[$1] += $2; n[$1]++ }
    function row(name, ns) { printf "  %-24s %8.0f %9.1f%%\n", name, ns / 1e6, 100 * ns / wall }
    END {
      wall = t1 - t0
      printf "  %-24s %8s %10s\n", "thread", "CPU ms", "of a core"
      row("main", a["main"] - b["main"])
      for (k in a) { d = a[k] - b[k]; if (k !~ /^server:/) total += d
        if (k !~ /^server:/ && k !~ /^llvmpipe/) own += d
        if (k != "main" && k !~ /^server:/ && d >= 1e6)
          printf "  %-24s %8.0f %9.1f%%\n", k (n[k] > 1 ? " (x" n[k] ")" : ""), d / 1e6, 100 * d / wall | "sort"
      }
      close("sort")
      row("skelmir, all threads", total)
      row("skelmir'"'"'s own (no GL driver)", own)
      for (k in a) if (k ~ /^server:/) row(k, a[k] - b[k])
      printf "  frames shown: %d in %.1f s, %.1f a second; resident memory %d kB, then %d kB\n", f1 - f0, wall / 1e9, (f1 - f0) / (wall / 1e9), r0, r1
    }' "$live_dir/before" "$live_dir/after"
done
done
