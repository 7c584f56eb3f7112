#!/usr/bin/env bash
# Writes the manual pages of skelmir from the program's own --help, so that
# they cannot drift from it: skelmir.1 and skelmir-COMMAND.1 for every
# command `skelmir --help` lists (a command added later gets its page with no
# edit here), each compressed with gzip -9n as Debian wants.
#
#   man-pages.sh SKELMIR VERSION OUTDIR PLUGIN_FILE
#
# SKELMIR is the program to ask, PLUGIN_FILE where the installed plug-in
# lives (for the FILES section). Needs help2man.
set -euo pipefail
if [[ $# -ne 4 ]]; then
  echo "usage: man-pages.sh SKELMIR VERSION OUTDIR PLUGIN_FILE" >&2
  exit 2
fi
exe=$1 version=$2 out=$3 plugin=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v help2man >/dev/null || { echo "man-pages.sh: help2man is missing (scripts/setup.sh installs it)" >&2; exit 1; }

# The commands and their one-line summaries, read from the listing by the
# same reader as the shell completion's.
# shellcheck source=../completion/skelmir.bash
source "$here/../completion/skelmir.bash"
commands=()
declare -A summary=()
while IFS=$'\037' read -r kind name text; do
  [[ $kind == command ]] || continue
  commands+=("$name")
  summary[$name]=$text
done < <("$exe" --help | _skelmir_entries)
if (( ${#commands[@]} == 0 )); then
  echo "man-pages.sh: $exe --help lists no commands" >&2
  exit 1
fi

# The pages are made afresh: a command that went away loses its page.
mkdir -p "$out"
rm -f "$out"/*.1 "$out"/*.1.gz "$out"/*.h2m
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

see_also() {  # every page but $1
  local first=1 page
  for page in skelmir "${commands[@]/#/skelmir-}"; do
    [[ $page == "$1" ]] && continue
    (( first )) || printf ',\n'
    printf '.BR %s (1)' "$page"
    first=0
  done
  printf '\n'
}

# What the help does not say: what the program is for, the files, the
# environment, the exit codes.
{
  cat <<EOF
[DESCRIPTION]
.B skelmir
loads the plug-in
.B Skelmir.svp
the way a music player does and drives it from music: it renders songs to
videos, shows them in a window as they play, and draws the shapes that the
recipes of a settings file give.
[COMMANDS]
Each command has a manual page of its own,
.BR skelmir\-\fICOMMAND\fR (1),
and its own
.BR \-\-help .
[ENVIRONMENT]
.TP
.B XDG_CONFIG_HOME
The settings file is
.I \$XDG_CONFIG_HOME/skelmir/Skelmir.ini
(\\fI~/.config/skelmir/Skelmir.ini\\fR when it is unset), made with every
default on first use. Every command that reads settings takes
.B \\-\\-settings FILE
instead.
[FILES]
.TP
.I $plugin
The plug-in that draws the pictures, loaded as a player loads it; any other
plug-in file is named with
.BR \\-\\-plugin .
[EXIT STATUS]
0 on success, 1 on failure (the message names the file and the problem),
2 when the command line is wrong.
[SEE ALSO]
EOF
  see_also skelmir
} >"$work/skelmir.h2m"

# help2man reads the help through a filter that turns the program's own
# headings into manual sections.
run_help2man() {  # PAGE NAME HELP_ARGS INCLUDE
  local page=$1 name=$2 args=$3 include=$4
  help2man --no-info --section=1 --source="skelmir $version" \
    --version-string="$page $version" --name="$name" --include="$include" \
    --help-option="$args" --output="$work/$page.1" \
    "$here/help-for-man.sh"
  # A long list of choices (TEXT:{a,b,...}) may break after any comma, as
  # troff cannot fit it on one line of a narrow terminal.
  sed -i '/^\\fB.*{.*}/ s/,/,\\:/g' "$work/$page.1"
  gzip -9n <"$work/$page.1" >"$out/$page.1.gz"
}

top_name=$("$exe" --help | sed -n '1s/^skelmir: //p')
run_help2man skelmir "${top_name:-fractal visuals for music}" "'$exe' --help" "$work/skelmir.h2m"
for name in "${commands[@]}"; do
  { printf '[SEE ALSO]\n'; see_also "skelmir-$name"; } >"$work/$name.h2m"
  run_help2man "skelmir-$name" "${summary[$name]}" "'$exe' $name --help" "$work/$name.h2m"
done
touch "$out/pages.stamp"
