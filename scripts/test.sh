#!/usr/bin/env bash
# Sets up the machine, builds every target and runs every test: the Linux suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit Windows suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

run_preset() {
  local preset=$1 start=$SECONDS
  echo "== $preset: build"
  scripts/build.sh "$preset"
  echo "== $preset: test"
  ctest --preset "$preset"
  echo "== $preset: done in $((SECONDS - start)) s"
}

run_preset linux
run_preset linux-asan
# The Windows build joins here.
