#!/usr/bin/env bash
# What the GStreamer element skelmirvis costs, measured in one run:
#
# 1. Its own cost while a track plays in real time at each size (default
#    1280x720, and 1920x1080, which it draws at 720 rows and scales up), 60
#    fps: the CPU time of the one thread that runs it (analysis, the
#    plug-in's drawing, fading, the copy or scaling into GStreamer's frame),
#    read from /proc/PID/task/*/schedstat at both ends of the stretch, as a
#    share of one core. Queues on either side give the element a thread of
#    its own:
#      filesrc ! wavparse ! queue name=vis ! skelmirvis ! caps ! queue ! fakesink sync=true
#    Target at 1280x720: at most 0.10 of a core.
# 2. A 60 s track (the demo piece over and over) through the element
#    into fakesink as fast as it goes, everything pinned to one core
#    (taskset -c 0), at 1280x720 and 60 fps, as a multiple of real time.
#    Target: at least 20.
#
#   bench/gst_element.sh [--seconds S] [--sizes "1280x720 1920x1080"] [--core N]
#
# Uses build/ (skelmir, Skelmir.svp, gst/libgstskelmir.so), or $BUILD. A
# registry and settings of its own in a temporary folder. Exits 1 when a
# target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
sizes="1280x720 1920x1080"
core=0
while (($#)); do
  case "$1" in
    --seconds) seconds=${2:?}; shift 2 ;;
    --sizes) sizes=${2:?}; shift 2 ;;
    --core) core=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "gst_element.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
build=$(cd "${BUILD:-build}" && pwd)
[[ -x $build/skelmir && -f $build/gst/libgstskelmir.so ]] || { echo "gst_element.sh: build $build first" >&2; exit 2; }
for tool in gst-launch-1.0 ffmpeg taskset; do
  command -v "$tool" >/dev/null || { echo "gst_element.sh: $tool not found (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/skelmir-gst-bench-XXXXXX")
player=
cleanup() {
  [[ -n $player ]] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export GST_PLUGIN_PATH=$build/gst GST_REGISTRY=$work/registry.bin XDG_CONFIG_HOME=$work/config
"$build/skelmir" settings "$work/defaults.ini" >/dev/null 2>&1
"$build/skelmir" demo --wav "$work/demo.wav" --quiet
ffmpeg -v error -stream_loop -1 -i "$work/demo.wav" -t 60 -c copy "$work/track.wav"
track_seconds=60
element="skelmirvis plugin=$build/Skelmir.svp settings=$work/defaults.ini seed=1"
gst-inspect-1.0 skelmirvis >/dev/null  # the registry, before any timing

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(gst-launch-1.0 --version | sed -n 2p)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
failed=0
verdict() { if awk "BEGIN { exit !($1) }"; then echo ok; else failed=1; echo MISSED; fi; }

# CPU ns of the thread named $2 of process $1, and the clock in ns.
thread_ns() {
  local t
  for t in /proc/"$1"/task/*; do
    if [[ $(cat "$t/comm" 2>/dev/null) == "$2" ]]; then cut -d' ' -f1 "$t/schedstat"; return; fi
  done
  echo "gst_element.sh: no thread $2 in process $1" >&2
  return 1
}

report=()
for size in $sizes; do
  width=${size%x*} height=${size#*x}
  echo "real time at $size, 60 fps: ${seconds} s of the track ..."
  gst-launch-1.0 -q filesrc location="$work/track.wav" ! wavparse ! queue name=vis ! $element \
    ! video/x-raw,width="$width",height="$height",framerate=60/1 ! queue ! fakesink sync=true \
    >"$work/play.log" 2>&1 &
  player=$!
  sleep 2
  t0=$(date +%s%N) c0=$(thread_ns "$player" vis:src)
  sleep "$seconds"
  t1=$(date +%s%N) c1=$(thread_ns "$player" vis:src)
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  player=
  share=$(awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" 'BEGIN { printf "%.3f", c / t }')
  line=$(printf '  %-10s %6.3f of a core (%5.2f ms a frame)' "$size" "$share" \
    "$(awk -v s="$share" 'BEGIN { printf "%.2f", s * 1000 / 60 }')")
  if [[ $size == 1280x720 ]]; then line+="   target <= 0.10: $(verdict "$share <= 0.10")"; fi
  report+=("$line")
done

echo "as fast as it goes, on core $core: the $track_seconds s track at 1280x720, 60 fps ..."
start=$(date +%s%N)
taskset -c "$core" gst-launch-1.0 -q filesrc location="$work/track.wav" ! wavparse ! $element \
  ! video/x-raw,width=1280,height=720,framerate=60/1 ! fakesink sync=false
end=$(date +%s%N)
wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
speed=$(awk -v s="$track_seconds" -v w="$wall" 'BEGIN { printf "%.1f", s / w }')

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "the element's own thread while playing, 60 fps:"
printf '%s\n' "${report[@]}"
echo "the $track_seconds s track into fakesink on one core: $wall s, ${speed}x real time   target >= 20: $(verdict "$speed >= 20")"
exit $failed
