#!/usr/bin/env bash
# Every relative link and picture in the given Markdown files leads somewhere:
# the file exists, and a #fragment names a heading of the page it points at
# (GitHub's anchors: lower case, punctuation dropped, spaces as hyphens, a
# repeated heading numbered -1, -2, ...). Links inside code are not links.
# Addresses with a scheme (https:, mailto:) are left alone.
#   links_test.sh FILE.md...
set -uo pipefail
export LC_ALL=C.UTF-8
if [[ $# -lt 1 ]]; then
  echo "usage: links_test.sh FILE.md..." >&2
  exit 2
fi
broken=0
fail() {
  echo "FAIL $*"
  broken=$((broken + 1))
}

# The Markdown outside fenced code blocks.
unfenced() {
  awk '/^[[:space:]]*(```|~~~)/ { fenced = !fenced; next } !fenced' "$1"
}

# The same without inline code spans, where nothing is a link.
prose() {
  unfenced "$1" | sed -E 's/`[^`]*`//g'
}

# The anchors of FILE's headings, one a line; the text of code spans counts.
anchors() {
  unfenced "$1" | sed -nE 's/^#{1,6}[[:space:]]+(.*[^#[:space:]])[[:space:]#]*$/\1/p' |
    sed -E 's/\[([^]]*)\]\([^)]*\)/\1/g' | tr '[:upper:]' '[:lower:]' |
    sed -E 's/[^[:alnum:] _-]//g; s/ /-/g' |
    awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

checked=0
for file in "$@"; do
  [[ -f $file ]] || { fail "$file: no such file"; continue; }
  dir=$(dirname "$file")
  while IFS= read -r target; do
    [[ $target =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
    checked=$((checked + 1))
    path=${target%%#*}
    fragment=
    [[ $target == *#* ]] && fragment=${target#*#}
    if [[ -z $path ]]; then
      page=$file
    else
      page=$dir/$path
      [[ -e $page ]] || { fail "$file: no file $path (link $target)"; continue; }
    fi
    if [[ -n $fragment ]]; then
      if [[ $page != *.md ]]; then
        fail "$file: $target points into $path, which is not a Markdown page"
      elif ! anchors "$page" | grep -qxF -- "$fragment"; then
        fail "$file: no heading #$fragment in ${path:-this page} (link $target)"
      fi
    fi
  done < <(prose "$file" | grep -oE '\]\([^) ]+( "[^"]*")?\)' | sed -E 's/^\]\(([^) ]+).*/\1/')
done
echo "links: $checked checked in $# files, $broken broken"
((broken == 0))
