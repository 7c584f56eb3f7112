#!/usr/bin/env bash
# Sets up, builds, and renders the built-in demo piece to skelmir-demo.mp4.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
if [[ -x build/skelmir ]]; then
  build/skelmir demo -o skelmir-demo.mp4 "$@"
  echo "demo video: $(pwd)/skelmir-demo.mp4"
else
  echo "plug-in built: $(pwd)/build/Skelmir.svp"
fi
