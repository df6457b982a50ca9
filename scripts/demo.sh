#!/usr/bin/env bash
# The main job on the bundled sample page: sets up, builds, and runs nyvorn on samples/form.bmp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux >/dev/null
out=${1:-out}
mkdir -p "$out"
build/linux/bin/nyvorn info samples/form.bmp
