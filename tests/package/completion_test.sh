#!/usr/bin/env bash
# The bash completion of skelmir, called as bash calls it (COMP_WORDS and
# COMP_CWORD set, then the function) in a folder of files of every kind,
# against the real program and against one with a command it lacks yet.
#   completion_test.sh SKELMIR COMPLETION_FILE LATER_SKELMIR
set -uo pipefail
if [[ $# -ne 3 ]]; then
  echo "usage: completion_test.sh SKELMIR COMPLETION_FILE LATER_SKELMIR" >&2
  exit 2
fi
skelmir=$1 later=$3
# shellcheck source=../../packaging/completion/skelmir.bash
source "$2"
export SKELMIR_REAL=$skelmir

work=$(mktemp -d)
pulse=""
cleanup() {
  [[ -n $pulse ]] && kill "$pulse" 2>/dev/null && wait "$pulse" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/files"
cd "$work/files" || exit 1
touch song.wav LOUD.FLAC tune.ogg my.ini OTHER.INI Skelmir.svp notes.txt
# Names that a glob or a split at spaces and newlines would change.
touch '[1].wav' 1.wav 'a song.wav' $'two\nlines.wav' '*.ini'
mkdir shapes

# A sound server of the test's own, with a null output and a null input,
# for the capture devices --list-devices lists.
devices=yes
if command -v pulseaudio >/dev/null; then
  mkdir "$work/pulse"
  HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse PULSE_RUNTIME_PATH=$work/pulse/runtime \
    PULSE_STATE_PATH=$work/pulse/state DISPLAY='' DBUS_SESSION_BUS_ADDRESS='' \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --realtime=no --high-priority=no \
    --disable-shm=yes --log-target=stderr \
    "--load=module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    "--load=module-null-sink sink_name=skel" "--load=module-null-source source_name=mic" \
    </dev/null >"$work/pulse/log" 2>&1 &
  pulse=$!
  # The clients' cookie in the test's folder, not in ~/.config/pulse.
  export PULSE_SERVER=unix:$work/pulse/native PULSE_COOKIE=$work/pulse/cookie
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || { echo "completion: the test's PulseAudio did not start:"; cat "$work/pulse/log"; exit 1; }
else
  devices=no
  echo "completion: pulseaudio is not installed (scripts/setup.sh installs it); the --device cases are skipped"
fi

# What the completion offers for the last of WORDS, sorted, one a line,
# each newline in a name shown as \n.
offered() {
  local prog=$1
  shift
  COMP_WORDS=("$prog" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _skelmir "$prog" 2>/dev/null
  local entry
  for entry in "${COMPREPLY[@]}"; do printf '%s\n' "${entry//$'\n'/\\n}"; done | sort
}

# PROGRAM|WORDS|OFFERED|NOT OFFERED: a trailing space in WORDS is an empty
# word being completed; "-" as OFFERED means nothing at all. Bash splits
# "--settings=x" into "--settings" "=" "x".
cases=(
  "$skelmir|re|render|play"
  "$skelmir||render play shape settings analyze demo|--help"
  "$skelmir|--|--help --version|render"
  "$skelmir|render --se|--settings|--size --start"
  "$skelmir|render --settings |OTHER.INI my.ini shapes|song.wav notes.txt Skelmir.svp"
  "$skelmir|render --settings =|OTHER.INI my.ini shapes|song.wav"
  "$skelmir|render --settings = m|my.ini|OTHER.INI"
  "$skelmir|render |LOUD.FLAC song.wav tune.ogg shapes|my.ini notes.txt Skelmir.svp"
  "$skelmir|settings *|*.ini|OTHER.INI my.ini"
  "$skelmir|render song.wav --fps 30 |tune.ogg|my.ini"
  "$skelmir|render --settings = my.ini |song.wav|my.ini"
  "$skelmir|render --fps |-|"
  "$skelmir|render --size |720p 1080p 1440p 2160p 720p-vertical 1080p-square 2160p-vertical|song.wav native"
  "$skelmir|play --size 1080|1080p 1080p-vertical 1080p-square|720p"
  "$skelmir|live --draw-size |native 720p 1440p-square|song.wav"
  "$skelmir|render --for |youtube shorts|song.wav"
  "$skelmir|render --codec |h264 h265 vp9 av1 prores|song.wav"
  "$skelmir|render --codec = v|vp9|h264"
  "$skelmir|render --encoder-preset |veryfast placebo 0 8 13|song.wav"
  "$skelmir|render --format |mp4 webm|song.wav"
  "$skelmir|live --format |s16le s32le f32le|song.wav"
  "$skelmir|shape --recipe |-|"
  "$skelmir|render --bitrate |-|"
  "$skelmir|render --crf |-|"
  "$skelmir|render --plugin |Skelmir.svp shapes|song.wav my.ini"
  "$skelmir|render -o |notes.txt song.wav shapes|"
  "$skelmir|play --fullscreen |song.wav|my.ini"
  "$skelmir|settings |OTHER.INI my.ini|song.wav"
  "$skelmir|settings --force |my.ini|song.wav"
  "$skelmir|shape --|--recipe --watch --output|--exit-after --screenshot render"
  "$skelmir|analyze --dump |notes.txt|"
  "$later|ga|gallery|"
  "$later|gallery --|--interval --settings --fullscreen|--recipe"
  "$later|gallery --settings |my.ini|song.wav"
  "$later|gallery --interval |-|"
)

# Words typed with characters the shell treats specially, completed as
# render's first INPUT: TYPED|OFFERED|NOT OFFERED. TYPED is the word as
# typed, quotes and backslashes and all; in OFFERED a backslash keeps a
# space in a name and \\n is a newline.
typed=(
  '[|[1].wav|1.wav'
  '1|1.wav|[1].wav'
  'a\ s|a\ song.wav|song.wav'
  "'a s|a\\ song.wav|song.wav"
  '"a s|a\ song.wav|song.wav'
  'two|two\\nlines.wav|tune.ogg'
  '|[1].wav 1.wav a\ song.wav two\\nlines.wav song.wav|my.ini'
)

failures=0
# check LABEL WANT REJECT: GOT against what is wanted and refused ("-" as
# WANT: nothing at all); no entry may be offered twice.
check() {
  local label=$1 want=$2 reject=$3 w
  local -a wanted refused problems=()
  read -a wanted <<<"$want"
  read -a refused <<<"$reject"
  if [[ $want == "-" ]]; then
    [[ -z $got ]] || problems+=("offers something")
  else
    for w in "${wanted[@]}"; do grep -qxF -- "$w" <<<"$got" || problems+=("lacks $w"); done
  fi
  for w in "${refused[@]}"; do grep -qxF -- "$w" <<<"$got" && problems+=("offers $w"); done
  [[ -n $got && -n $(uniq -d <<<"$got") ]] && problems+=("offers twice: $(uniq -d <<<"$got" | tr '\n' ' ')")
  if ((${#problems[@]})); then
    printf 'FAIL %s: %s (offered: %s)\n' "$label" "${problems[*]}" "$(tr '\n' ' ' <<<"$got")"
    failures=$((failures + 1))
  fi
}

for row in "${cases[@]}"; do
  IFS='|' read -r prog line want reject <<<"$row"
  read -ra words <<<"$line"
  [[ -z $line || $line == *" " ]] && words+=("")
  got=$(offered "$prog" "${words[@]}")
  check "$(basename "$prog") ${line:-<empty>}" "$want" "$reject"
done
for row in "${typed[@]}"; do
  IFS='|' read -r word want reject <<<"$row"
  got=$(offered "$skelmir" render "$word")
  check "skelmir render $word" "$want" "$reject"
done

if [[ $devices == yes ]]; then
  # The test server's devices, by name, from the real program's listing.
  got=$(offered "$skelmir" live --device '')
  check "skelmir live --device" "skel.monitor mic" "song.wav"
  got=$(offered "$skelmir" live --device sk)
  check "skelmir live --device sk" "skel.monitor" "mic"
fi
echo "completion: $failures failed"
((failures == 0))
