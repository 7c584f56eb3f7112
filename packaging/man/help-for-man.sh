#!/usr/bin/env bash
# Runs a skelmir command line (`SKELMIR [COMMAND] --help`) for help2man and
# turns the program's headings into manual sections of their own.
set -o pipefail
"$@" | sed -e 's/^Subcommands:$/*Commands*/' -e 's/^Positionals:$/*Arguments*/'
