#!/usr/bin/env bash
# The 32-bit Windows plug-in file, tested under wine with Linux parity.
set -euo pipefail
exec "$(dirname "$0")/../windows-tests.sh" </dev/null
