#!/usr/bin/env bash
# How fast `skelmir render` makes a video, next to the encoder alone, and
# whether its memory stays flat however long the track.
#
#   bench/pipeline.sh [--rounds N] [--keep]
#
# 1. 20 s of the demo piece at 1920x1080, 60 fps, H.264 -preset veryfast
#    -crf 23 (yuv420p), AAC audio, timed three ways:
#      skelmir   `skelmir render` to .mp4
#      floor     ffmpeg encoding, with the same settings and audio, a .y4m that
#                `skelmir render` wrote beforehand: the encoder alone, on
#                frames like ours (x264's speed depends on the picture)
#      showcqt   FFmpeg's showcqt visualisation of the same track
#    Targets: skelmir <= 1.10 x floor, and faster than showcqt. For scale,
#    the floor's encode of showcqt's own frames: where x264 takes longer on
#    our frames than showcqt's whole run, no renderer of them can win.
# 2. Peak RSS of `skelmir render` for a 30-second and a 60-minute input
#    (pink noise), rendered at 32x18 to .y4m so the long one takes under a
#    minute; the pipeline is the one every video output goes through.
#    Target: within 10 %.
#
# Each timing is the fastest of N rounds (default 2), taken in turn, so a
# burst of other work on the machine does not decide a ratio. Needs about
# 5 GB free in $TMPDIR (default /tmp); run by hand, not in CI. Exits 1 when a
# target is missed. Uses build/skelmir, or $SKELMIR.
set -euo pipefail

rounds=2
keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "pipeline.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "pipeline.sh: --rounds must be a positive number" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
skelmir="${SKELMIR:-$here/../build/skelmir}"
[[ -x "$skelmir" ]] || { echo "pipeline.sh: $skelmir not found: build first (cmake --preset default && cmake --build build)" >&2; exit 2; }
for tool in ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "pipeline.sh: $tool not found (Debian: apt-get install ffmpeg time)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/skelmir-pipeline-XXXXXX")"
cleanup() { [[ $keep == 1 ]] && echo "files kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if (( free_kb < 5500000 )); then
  echo "pipeline.sh: $work has $((free_kb / 1024)) MB free; this needs about 5 GB" >&2
  exit 2
fi

size=1920x1080
fps=60
seconds=20
# Exactly what skelmir gives ffmpeg for .mp4 (host/video/encoder_command.cpp,
# ffmpegCommand): keep the two in step.
colour=(-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -chroma_sample_location center)
encode=(-c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 23 -c:a aac -b:a 192k -movflags +faststart)

now() { date +%s.%N; }
# Runs a command, prints its wall seconds; stops the script if it fails.
timed() {
  local start end
  start=$(now)
  if ! "$@" >"$work/last.log" 2>&1; then
    echo "pipeline.sh: failed: $*" >&2
    cat "$work/last.log" >&2
    exit 1
  fi
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
peak_rss_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >"$work/last.log" 2>&1 || {
    echo "pipeline.sh: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  cat "$work/rss"
}
frames_of() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$1"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo "preparing: the demo piece as WAV, and its first ${seconds} s as .y4m at $size ..."
track="$work/track.wav"
"$skelmir" demo --wav "$track" --quiet
y4m="$work/frames.y4m"
rss_1080=$(peak_rss_kb "$skelmir" render "$track" -o "$y4m" --size "$size" --fps "$fps" --duration "$seconds" --quiet)

best_skelmir="" best_floor="" best_cqt=""
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds ..."
  t=$(timed "$skelmir" render "$track" -o "$work/skelmir.mp4" --size "$size" --fps "$fps" --duration "$seconds" --quiet)
  best_skelmir=$(min "$best_skelmir" "$t")
  t=$(timed ffmpeg -hide_banner -loglevel error -y -i "$y4m" -ss 0 -t "$seconds" -i "$track" \
        -map 0:v:0 -map 1:a:0 -ac 2 "${encode[@]}" "${colour[@]}" -f mp4 -t "$seconds" "$work/floor.mp4")
  best_floor=$(min "$best_floor" "$t")
  t=$(timed ffmpeg -hide_banner -loglevel error -y -t "$seconds" -i "$track" \
        -filter_complex "[0:a]showcqt=s=$size:r=$fps,format=yuv420p[v]" \
        -map "[v]" -map 0:a -ac 2 "${encode[@]}" -f mp4 -t "$seconds" "$work/showcqt.mp4")
  best_cqt=$(min "$best_cqt" "$t")
done

# x264's speed depends on the picture: the same encode of showcqt's own
# frames shows how much of showcqt's lead, where it has one, is the encoder's.
rm -f "$y4m"
cqt_y4m="$work/showcqt.y4m"
ffmpeg -v error -y -t "$seconds" -i "$track" \
  -filter_complex "[0:a]showcqt=s=$size:r=$fps,format=yuv420p[v]" -map "[v]" -f yuv4mpegpipe "$cqt_y4m"
best_cqt_floor=""
for ((round = 1; round <= rounds; ++round)); do
  t=$(timed ffmpeg -hide_banner -loglevel error -y -i "$cqt_y4m" -ss 0 -t "$seconds" -i "$track" \
        -map 0:v:0 -map 1:a:0 -ac 2 "${encode[@]}" -f mp4 -t "$seconds" "$work/cqt_floor.mp4")
  best_cqt_floor=$(min "$best_cqt_floor" "$t")
done
rm -f "$cqt_y4m"

want=$((seconds * fps))
for f in skelmir floor showcqt cqt_floor; do
  n=$(frames_of "$work/$f.mp4")
  [[ "$n" == "$want" ]] || { echo "pipeline.sh: $f.mp4 has $n frames, not $want" >&2; exit 1; }
done

echo "memory: 30 s and 60 min of pink noise rendered at 32x18 to .y4m ..."
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=30:c=pink:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$work/short.wav"
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=3600:c=pink:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$work/long.wav"
rss_short=$(peak_rss_kb "$skelmir" render "$work/short.wav" -o "$work/short.y4m" --size 32x18 --fps "$fps" --quiet)
start=$(now)
rss_long=$(peak_rss_kb "$skelmir" render "$work/long.wav" -o "$work/long.y4m" --size 32x18 --fps "$fps" --quiet)
long_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
rm -f "$work/long.wav" "$work/long.y4m"

failed=0
# "ok" or "MISSED" for an awk condition; a miss makes the exit status 1.
verdict() {
  if awk "BEGIN { exit !($1) }"; then v=ok; else v=MISSED; failed=1; fi
}

echo
echo "${seconds} s at $size, $fps fps, H.264 veryfast crf 23 + AAC; fastest of $rounds"
printf '  %-34s %8s %9s\n' "" "wall s" "x floor"
printf '  %-34s %8.2f %9.3f\n' "encoder floor (ffmpeg from .y4m)" "$best_floor" 1
printf '  %-34s %8.2f %9.3f\n' "skelmir render to .mp4" "$best_skelmir" "$(awk -v a="$best_skelmir" -v b="$best_floor" 'BEGIN { print a / b }')"
printf '  %-34s %8.2f %9.3f\n' "showcqt" "$best_cqt" "$(awk -v a="$best_cqt" -v b="$best_floor" 'BEGIN { print a / b }')"
printf '  %-34s %8.2f %9.3f   (for scale)\n' "ffmpeg from showcqt's frames" "$best_cqt_floor" "$(awk -v a="$best_cqt_floor" -v b="$best_floor" 'BEGIN { print a / b }')"
r=$(awk -v a="$best_skelmir" -v b="$best_floor" 'BEGIN { printf "%.3f", a / b }')
verdict "$r <= 1.10"; echo "  skelmir / floor   = $r   (target <= 1.10): $v"
r2=$(awk -v a="$best_skelmir" -v b="$best_cqt" 'BEGIN { printf "%.3f", a / b }')
verdict "$r2 < 1"; echo "  skelmir / showcqt = $r2   (target < 1): $v"
echo
echo "peak RSS of skelmir render"
printf '  %-34s %8d KB\n' "30 s input, 32x18 .y4m" "$rss_short"
printf '  %-34s %8d KB   (%s s)\n' "60 min input, 32x18 .y4m" "$rss_long" "$long_wall"
printf '  %-34s %8d KB   (for scale)\n' "${seconds} s input, $size .y4m" "$rss_1080"
r3=$(awk -v a="$rss_long" -v b="$rss_short" 'BEGIN { printf "%.3f", a / b }')
verdict "$r3 <= 1.10 && $r3 >= 0.90"; echo "  60 min / 30 s     = $r3   (target within 10 %): $v"
exit $failed
