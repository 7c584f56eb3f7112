#!/usr/bin/env bash
# How fast `skelmir render --for youtube` makes a video, next to the encoder
# alone, and whether its memory stays flat however long the track.
#
#   bench/pipeline.sh [--rounds N] [--keep] [--sizes "1080p 2160p"] [--cores "all 0,1"]
#                     [--seconds-1080p S] [--seconds-2160p S] [--against SKELMIR]
#
# 1. The demo piece with --for youtube (H.264 High, bitrate from the site's
#    table, closed GOP, AAC 384k) at 1920x1080 (10 s) and 3840x2160 (4 s),
#    60 fps, on all cores and pinned to cores 0 and 1 (taskset), timed as:
#      skelmir   `skelmir render --for youtube` to .mp4 (encoded in process)
#      floor     the ffmpeg program encoding, with the same settings and
#                sound, a .y4m that `skelmir render --for youtube` wrote
#                beforehand (the same frames: x264's speed depends on them)
#      showcqt   FFmpeg's showcqt visualisation with the same encoding, a
#                reference only: x264 spends more on our frames than
#                showcqt spends in all
#    Targets: skelmir <= 1.05 x floor on all cores, <= 1.10 x on two.
#    With --against, that other build of skelmir is timed in the same
#    rounds (e.g. the build before a change), and the ratio printed.
# 2. The CPU time (user + system, every thread) of the 2160p render drawn at
#    720 rows and scaled up, as skelmir draws it by default, against the same
#    render drawn at 2160p itself (--draw-size native): skelmir's own work
#    (frames to .y4m through a link to /dev/null: drawing, fading, scaling,
#    conversion), target <= 1.05; then with x264 (--for youtube .mp4), and
#    x264 alone on each render's frames, which shows what the encoder makes
#    of the larger glows: that part is the encoder's, not skelmir's.
# 3. Peak RSS of `skelmir render` for a 30-second and a 60-minute input
#    (pink noise) at 32x18 to .y4m, and a 30-second and a 10-minute one to
#    .mp4 (--for youtube). Target: within 10 %.
#
# Each timing is the fastest of N rounds (default 2), taken in turn, so a
# burst of other work on the machine does not decide a ratio; the slowest is
# printed too, to show how noisy the machine was. Needs about 8 GB free in
# $TMPDIR (default /tmp); run by hand, not in CI. Exits 1 when a target is
# missed. Uses build/skelmir, or $SKELMIR.
set -euo pipefail

rounds=2
keep=0
sizes="1080p 2160p"
cores="all 0,1"
seconds_1080p=10
seconds_2160p=4
against=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --keep) keep=1; shift ;;
    --sizes) sizes="${2:?}"; shift 2 ;;
    --cores) cores="${2:?}"; shift 2 ;;
    --seconds-1080p) seconds_1080p="${2:?}"; shift 2 ;;
    --seconds-2160p) seconds_2160p="${2:?}"; shift 2 ;;
    --against) against="${2:?--against needs a skelmir program}"; shift 2 ;;
    -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "pipeline.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "pipeline.sh: --rounds must be a positive number" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
skelmir="${SKELMIR:-$here/../build/skelmir}"
[[ -x "$skelmir" ]] || { echo "pipeline.sh: $skelmir not found: build first (cmake --preset default && cmake --build build)" >&2; exit 2; }
[[ -z "$against" || -x "$against" ]] || { echo "pipeline.sh: --against $against is no program" >&2; exit 2; }
for tool in ffmpeg ffprobe taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "pipeline.sh: $tool not found (Debian: apt-get install ffmpeg time util-linux)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/skelmir-pipeline-XXXXXX")"
cleanup() { [[ $keep == 1 ]] && echo "files kept in $work" || rm -rf "$work"; }
trap cleanup EXIT
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if (( free_kb < 8500000 )); then
  echo "pipeline.sh: $work has $((free_kb / 1024)) MB free; this needs about 8 GB" >&2
  exit 2
fi

fps=60
# What `skelmir render --for youtube` gives the encoder at 60 fps
# (host/outputs/encoding.cpp, chooseEncoding and capRate): keep the two in
# step.
colour=(-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709 -chroma_sample_location center)
youtube() {  # youtube RATE
  echo -c:v libx264 -pix_fmt yuv420p -preset veryfast -b:v "$(( $1 * 9 / 10 ))" -maxrate "$(( $1 * 9 / 10 ))" \
    -bufsize "$(( $1 / 5 ))" \
    -profile:v high -g 30 -sc_threshold 0 -bf 2 -flags +cgop \
    -c:a aac -ar 48000 -ac 2 -b:a 384000 -movflags +faststart
}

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
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b > a) ? b : a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Runs a command, prints its CPU seconds (user + system, all threads).
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >"$work/last.log" 2>&1 || {
    echo "pipeline.sh: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  awk '{ printf "%.2f", $1 + $2 }' "$work/cpu"
}
peak_rss_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >"$work/last.log" 2>&1 || {
    echo "pipeline.sh: failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  cat "$work/rss"
}
frames_of() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$1"
}
pinned() {  # pinned CORES COMMAND...: runs COMMAND on those cores, or on all
  local c="$1"; shift
  if [[ "$c" == all ]]; then "$@"; else taskset -c "$c" "$@"; fi
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
track="$work/track.wav"
"$skelmir" demo --wav "$track" --quiet

failed=0
# "ok" or "MISSED" for an awk condition; a miss makes the exit status 1.
verdict() {
  if awk "BEGIN { exit !($1) }"; then v=ok; else v=MISSED; failed=1; fi
}
report=()
for size in $sizes; do
  case "$size" in
    1080p) dims=1920x1080; seconds=$seconds_1080p; rate=12000000 ;;
    2160p) dims=3840x2160; seconds=$seconds_2160p; rate=68000000 ;;
    *) echo "pipeline.sh: --sizes takes 1080p and 2160p" >&2; exit 2 ;;
  esac
  read -r -a encode <<<"$(youtube "$rate")"
  echo "preparing: the first ${seconds} s as .y4m at $dims (--for youtube) ..."
  y4m="$work/frames.y4m"
  "$skelmir" render "$track" -o "$y4m" --for youtube --size "$dims" --fps "$fps" --duration "$seconds" --quiet
  for c in $cores; do
    declare -A best=() worst=()
    for ((round = 1; round <= rounds; ++round)); do
      echo "$size, cores $c: round $round of $rounds ..."
      runs=(skelmir floor showcqt)
      [[ -n "$against" ]] && runs+=(against)
      for r in "${runs[@]}"; do
        case "$r" in
          skelmir) t=$(timed pinned "$c" "$skelmir" render "$track" -o "$work/skelmir.mp4" --for youtube \
                         --size "$dims" --fps "$fps" --duration "$seconds" --quiet) ;;
          against) t=$(timed pinned "$c" "$against" render "$track" -o "$work/against.mp4" --for youtube \
                         --size "$dims" --fps "$fps" --duration "$seconds" --quiet) ;;
          floor) t=$(timed pinned "$c" ffmpeg -hide_banner -loglevel error -y -i "$y4m" -ss 0 -t "$seconds" -i "$track" \
                       -map 0:v:0 -map 1:a:0 "${encode[@]}" "${colour[@]}" -f mp4 -t "$seconds" "$work/floor.mp4") ;;
          showcqt) t=$(timed pinned "$c" ffmpeg -hide_banner -loglevel error -y -t "$seconds" -i "$track" \
                         -filter_complex "[0:a]showcqt=s=$dims:r=$fps,format=yuv420p[v]" \
                         -map "[v]" -map 0:a "${encode[@]}" -f mp4 -t "$seconds" "$work/showcqt.mp4") ;;
        esac
        best[$r]=$(min "${best[$r]:-}" "$t")
        worst[$r]=$(max "${worst[$r]:-}" "$t")
      done
    done
    want=$((seconds * fps))
    for r in "${runs[@]}"; do
      n=$(frames_of "$work/$r.mp4")
      [[ "$n" == "$want" ]] || { echo "pipeline.sh: $r.mp4 has $n frames, not $want" >&2; exit 1; }
    done
    target=1.05; [[ "$c" != all ]] && target=1.10
    f=${best[floor]}
    report+=("" "$size ($dims, ${seconds} s at $fps fps), cores: $c; fastest (slowest) of $rounds, wall s")
    report+=("$(printf '  %-34s %7.2f (%7.2f) %7s' "encoder floor (ffmpeg from .y4m)" "$f" "${worst[floor]}" 1)")
    for r in "${runs[@]}"; do
      [[ $r == floor ]] && continue
      case "$r" in
        skelmir) label="skelmir render, in process" ;;
        showcqt) label="showcqt (reference)" ;;
        against) label="--against $(basename "$(dirname "$against")")/$(basename "$against")" ;;
      esac
      report+=("$(printf '  %-34s %7.2f (%7.2f) %7s' "$label" "${best[$r]}" "${worst[$r]}" "$(ratio "${best[$r]}" "$f")")")
    done
    r=$(ratio "${best[skelmir]}" "$f")
    verdict "$r <= $target"
    report+=("  skelmir / floor = $r   (target <= $target): $v")
    [[ -n "$against" ]] && report+=("  skelmir / --against = $(ratio "${best[skelmir]}" "${best[against]}")")
    unset best worst
  done
  rm -f "$y4m"
done

if [[ " $sizes " == *" 2160p "* ]]; then
  report+=("" "2160p drawn at 720 rows and scaled up, against drawn at 2160p; ${seconds_2160p} s at $fps fps, least of $rounds, CPU s")
  ln -sf /dev/null "$work/null.y4m"
  read -r -a encode <<<"$(youtube 68000000)"
  declare -A cpu=()
  for ((round = 1; round <= rounds; ++round)); do
    echo "2160p scaled and native CPU: round $round of $rounds ..."
    for draw in scaled native; do
      extra=(); [[ $draw == native ]] && extra=(--draw-size native)
      common=("$track" --size 3840x2160 --fps "$fps" --duration "$seconds_2160p" "${extra[@]}" --quiet)
      t=$(cpu_seconds "$skelmir" render "${common[@]}" -o "$work/null.y4m")
      cpu[own-$draw]=$(min "${cpu[own-$draw]:-}" "$t")
      t=$(cpu_seconds "$skelmir" render "${common[@]}" -o "$work/$draw.mp4" --for youtube)
      cpu[mp4-$draw]=$(min "${cpu[mp4-$draw]:-}" "$t")
      "$skelmir" render "${common[@]}" -o "$work/$draw.y4m"
      t=$(cpu_seconds ffmpeg -hide_banner -loglevel error -y -i "$work/$draw.y4m" -map 0:v:0 "${encode[@]}" \
            "${colour[@]}" -an -f mp4 "$work/x264-$draw.mp4")
      rm -f "$work/$draw.y4m"
      cpu[x264-$draw]=$(min "${cpu[x264-$draw]:-}" "$t")
    done
  done
  for part in own mp4 x264; do
    case "$part" in
      own) label="skelmir's own work (to .y4m)" ;;
      mp4) label="skelmir render --for youtube" ;;
      x264) label="x264 alone on the same frames" ;;
    esac
    r=$(ratio "${cpu[$part-scaled]}" "${cpu[$part-native]}")
    line=$(printf '  %-34s %7.2f scaled %7.2f native   scaled / native = %s' "$label" "${cpu[$part-scaled]}" \
             "${cpu[$part-native]}" "$r")
    if [[ $part == own ]]; then
      verdict "$r <= 1.05"
      line+="   (target <= 1.05): $v"
    fi
    report+=("$line")
  done
fi

echo "memory: 30 s, 10 min and 60 min of pink noise rendered at 32x18 ..."
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=30:c=pink:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$work/short.wav"
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=600:c=pink:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$work/mid.wav"
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=3600:c=pink:r=44100:a=0.3" -ac 2 -c:a pcm_s16le "$work/long.wav"
report+=("" "peak RSS of skelmir render")
# .y4m: the pipeline alone, 30 s against 60 min. .mp4 (--for youtube, at a
# small bitrate: at 32x18 the site's table would fill gigabytes): 30 s
# against 10 min, since its sound alone takes minutes to encode for an hour.
for kind in y4m mp4; do
  extra=(); long=long; [[ $kind == mp4 ]] && { extra=(--for youtube --bitrate 50k); long=mid; }
  rss_short=$(peak_rss_kb "$skelmir" render "$work/short.wav" -o "$work/short.$kind" --size 32x18 --fps "$fps" "${extra[@]}" --quiet)
  start=$(now)
  rss_long=$(peak_rss_kb "$skelmir" render "$work/$long.wav" -o "$work/long.$kind" --size 32x18 --fps "$fps" "${extra[@]}" --quiet)
  long_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
  rm -f "$work/long.$kind"
  minutes=$([[ $long == long ]] && echo 60 || echo 10)
  report+=("$(printf '  %-34s %8d KB' "30 s input, 32x18 .$kind" "$rss_short")")
  report+=("$(printf '  %-34s %8d KB   (%s s)' "$minutes min input, 32x18 .$kind" "$rss_long" "$long_wall")")
  r3=$(ratio "$rss_long" "$rss_short")
  verdict "$r3 <= 1.10 && $r3 >= 0.90"; report+=("  $minutes min / 30 s = $r3   (target within 10 %): $v")
done
for size in $sizes; do
  case "$size" in 1080p) dims=1920x1080 ;; 2160p) dims=3840x2160 ;; esac
  rss=$(peak_rss_kb "$skelmir" render "$work/short.wav" -o "$work/big.mp4" --size "$dims" --duration 2 --for youtube --quiet)
  report+=("$(printf '  %-34s %8d KB   (for scale)' "2 s at $dims, --for youtube" "$rss")")
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${report[@]}"
exit $failed
