#!/usr/bin/env bash
# The main job: sets up, builds, and cleans the bundled sample page samples/form.bmp (a skewed,
# speckled form with ruled lines) with `nyvorn clean`, writing the page before and after as PNG
# pictures to look at. Usage: scripts/demo.sh [output folder, default out]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux >/dev/null
out=${1:-out}
mkdir -p "$out"
nyvorn=build/linux/bin/nyvorn
"$nyvorn" --version
"$nyvorn" clean --stages none --force --quiet samples/form.bmp "$out/before.png"
"$nyvorn" clean --force --debug-dir "$out/removed" samples/form.bmp "$out/after.png"
echo "before: $out/before.png"
echo "after:  $out/after.png"
echo "what each stage removed: $out/removed/"
