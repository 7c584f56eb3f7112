#!/usr/bin/env bash
# The manual pages made from skelmir's --help: one for the program and one
# per command it lists, no others; each renders without a warning from man,
# names itself with the command's summary, and holds every option of its
# --help. A program with a command more gets a page more.
#   man_pages_test.sh SKELMIR MAN_PAGES_SCRIPT LATER_SKELMIR
set -uo pipefail
if [[ $# -ne 3 ]]; then
  echo "usage: man_pages_test.sh SKELMIR MAN_PAGES_SCRIPT LATER_SKELMIR" >&2
  exit 2
fi
skelmir=$1 make_pages=$2 later=$3
export SKELMIR_REAL=$skelmir
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The commands a program lists, as "NAME<tab>SUMMARY".
listed() {
  "$1" --help | awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit }
    on { name = $1; sub(/^ *[^ ]+ +/, ""); print name "\t" $0 }'
}

check_pages() {  # PROGRAM FOLDER
  local prog=$1 out=$2 name summary page text
  if ! "$make_pages" "$prog" 9.8.7 "$out" /usr/lib/skelmir/Skelmir.svp >"$work/log" 2>&1; then
    fail "man-pages.sh failed for $prog: $(cat "$work/log")"
    return
  fi
  local expected=(skelmir.1.gz)
  while IFS=$'\t' read -r name summary; do
    expected+=("skelmir-$name.1.gz")
    page=$out/skelmir-$name.1.gz
    [[ -f $page ]] || continue
    # The whatis line that man -k and lintian read.
    text=$(lexgrog "$page" 2>&1)
    [[ $text == *"skelmir-$name - $summary"* ]] || fail "skelmir-$name: NAME is not the summary: $text"
    # Every option of the command's help, in the page.
    text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
    for option in $("$prog" "$name" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed 's/.*--/--/'); do
      grep -qF -- "$option" <<<"$text" || fail "skelmir-$name: no $option"
    done
  done < <(listed "$prog")
  local got
  got=$(cd "$out" && ls -1 ./*.gz | sed 's|^\./||' | sort)
  [[ $got == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
    fail "$(basename "$prog"): pages $(echo $got), expected ${expected[*]}"
  for page in "$out"/*.gz; do
    # gzip -9 and no stored name or time, as Debian wants.
    [[ $(od -An -tx1 -j3 -N6 "$page" | tr -d ' ') == 000000000002 ]] || fail "$(basename "$page"): not gzip -9n"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $text ]] || fail "$(basename "$page"): man warns: $text"
    zgrep -q '^\.TH .* "skelmir 9\.8\.7"' "$page" || fail "$(basename "$page"): not of version 9.8.7"
  done
}

check_pages "$skelmir" "$work/now"
check_pages "$later" "$work/later"
[[ -f $work/later/skelmir-gallery.1.gz ]] || fail "no page for the later command gallery"
zgrep -q 'skelmir-gallery' "$work/later/skelmir.1.gz" || fail "skelmir(1) does not name skelmir-gallery(1)"
# Pages are made afresh: a command gone loses its page.
check_pages "$skelmir" "$work/later"

echo "manual pages: $failures failed"
((failures == 0))
