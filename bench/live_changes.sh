#!/usr/bin/env bash
# Whether `skelmir live` keeps its 60 fps at 1920x1080 while its designs
# change: a show of all designs changing every S seconds (each change
# blending two plug-ins for S/2 seconds, at most 2) while the demo piece
# plays, and the interval between frames shown (the hidden --frame-log),
# within blends and outside them, against the 16.7 ms of a frame. A private
# PulseAudio server with a null output and a private 1920x1080 Xvfb
# (bench/live_env.sh); paplay plays into the output, skelmir live captures
# its monitor. Frame n is a blend's when n mod (60 S) < 60 min(S/2, 2), and
# its first two are the change itself: the show changes every 60 S frames
# from the first.
# --draw-size D is handed to skelmir live (`native`: the plug-in draws
# 1920x1080 itself; by default it draws 1280x720, scaled up).
#   bench/live_changes.sh [--seconds T] [--every S] [--draw-size D]   (build/ built first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=30
every=2
draw=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    --draw-size) draw=(--draw-size "$2"); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "live_changes.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
build=${BUILD:-build}
[[ -x $build/skelmir ]] || { echo "build $build first" >&2; exit 1; }
source bench/live_env.sh
live_env_start
export XDG_CONFIG_HOME=$live_dir/config XDG_DATA_HOME=$live_dir/data
"$build/skelmir" demo --wav "$live_dir/demo.wav" --quiet

"$build/skelmir" live --size 1920x1080 --designs all --change-every "$every" --seed 1 \
  "${draw[@]}" --frame-log "$live_dir/frames.log" --exit-after "$seconds" 2>"$live_dir/live.log" &
live_app_pid=$!
live_wait_for_sound
(while paplay "$live_dir/demo.wav" 2>/dev/null; do :; done) &
player=$!
wait "$live_app_pid" || true
live_app_pid=
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true
pkill -P "$player" paplay 2>/dev/null || true
echo "skelmir live at 1920x1080${draw[*]:+ ${draw[*]}}, all designs, a change every $every s, ${seconds} s, on $(nproc) cores:"
awk -v every="$every" '
  { t[NR - 1] = $1 }
  END {
    period = int(60 * every + 0.5); blend = int(60 * (every / 2 < 2 ? every / 2 : 2) + 0.5)
    # The first second is the window opening.
    for (n = 61; n < NR; n++) {
      # The first two frames of a change: its design loaded, its pictures begun.
      d = (t[n] - t[n - 1]) / 1e6; k = (n % period < 2) ? "change" : (n % period < blend) ? "blend" : "plain"
      count[k]++; sum[k] += d; if (d > worst[k]) worst[k] = d; if (d > 25) late[k]++
      if (n % period == 0) changes++
    }
    for (k in count)
      printf "  %-6s frames %5d  mean %6.2f ms  worst %6.2f ms  over 25 ms: %d\n", k, count[k], sum[k] / count[k], worst[k], late[k] + 0
    printf "  changes: %d\n", changes
  }' "$live_dir/frames.log"
