#!/usr/bin/env bash
# How long a sound takes from reaching the capture device to the first frame
# of `skelmir live` that shows it, at 1920x1080 and 60 fps. A private
# PulseAudio server with a null output and a private Xvfb (bench/live_env.sh);
# skelmir live captures the output's monitor and logs, per frame, when it was
# shown and its loudest spectrum byte (the hidden --frame-log);
# skelmir-live-latency plays a train of 20 ms clicks into the output and
# notes when each reaches the monitor, then pairs clicks and frames.
#   bench/live_latency.sh [--clicks N] [--size WxH]   (build/ built first)
set -euo pipefail
cd "$(dirname "$0")/.."
clicks=120
size=1920x1080
while (($#)); do
  case "$1" in
    --clicks) clicks=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "live_latency.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
build=${BUILD:-build}
[[ -x $build/skelmir && -x $build/skelmir-live-latency ]] || { echo "build $build first" >&2; exit 1; }
source bench/live_env.sh
live_env_start

export XDG_CONFIG_HOME=$live_dir/config
"$build/skelmir" settings "$live_dir/defaults.ini" >/dev/null 2>&1
"$build/skelmir" live --size "$size" --settings "$live_dir/defaults.ini" --frame-log "$live_dir/frames.log" \
  2>"$live_dir/live.log" &
live_app_pid=$!
live_wait_for_sound
"$build/skelmir-live-latency" play "$live_dir/clicks.txt" --count "$clicks" --every 0.25
sleep 0.3
kill -TERM "$live_app_pid"
wait "$live_app_pid" || true
live_app_pid=
echo "skelmir live at $size, $clicks clicks a quarter of a second apart, on $(nproc) cores:"
"$build/skelmir-live-latency" match "$live_dir/clicks.txt" "$live_dir/frames.log"
