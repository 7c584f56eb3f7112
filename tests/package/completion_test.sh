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
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch song.wav LOUD.FLAC tune.ogg my.ini OTHER.INI Skelmir.svp notes.txt
mkdir shapes

# What the completion offers for the last of WORDS, sorted, one a line.
offered() {
  local prog=$1
  shift
  COMP_WORDS=("$prog" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _skelmir "$prog" 2>/dev/null
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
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
  "$skelmir|render song.wav --fps 30 |tune.ogg|my.ini"
  "$skelmir|render --settings = my.ini |song.wav|my.ini"
  "$skelmir|render --fps |-|"
  "$skelmir|render --size |1280x720 1920x1080|song.wav"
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

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r prog line want reject <<<"$row"
  read -ra words <<<"$line"
  [[ -z $line || $line == *" " ]] && words+=("")
  got=$(offered "$prog" "${words[@]}")
  problems=()
  if [[ $want == "-" ]]; then
    [[ -z $got ]] || problems+=("offers something")
  else
    for w in $want; do grep -qxF -- "$w" <<<"$got" || problems+=("lacks $w"); done
  fi
  for w in $reject; do grep -qxF -- "$w" <<<"$got" && problems+=("offers $w"); done
  if ((${#problems[@]})); then
    printf 'FAIL %s %s: %s (offered: %s)\n' "$(basename "$prog")" "${line:-<empty>}" "${problems[*]}" "$(echo $got)"
    failures=$((failures + 1))
  fi
done
echo "completion: ${#cases[@]} cases, $failures failed"
((failures == 0))
