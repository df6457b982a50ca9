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
# The 32-bit Windows DLLs and the whole suite under Wine, in a Wine prefix made afresh for this
# run in a temporary folder (scripts/wine-run.sh) and removed afterwards.
win32_start=$SECONDS
if [ -d build/win32 ]; then scripts/wine-run.sh build/win32 --remove; fi
trap 'if [ -d build/win32 ]; then scripts/wine-run.sh build/win32 --remove; fi' EXIT
run_preset win32
echo "== Windows part (build, Wine prefix, tests): $((SECONDS - win32_start)) s"

# The whole suite again under ThreadSanitizer (tests/threads calls every module from eight
# threads at once; calls from Qt's libraries, which are not built with the sanitizer, are left
# out: tests/threads/qt.supp), then every fuzz target for a bounded time (FUZZ_SECONDS, 30 s each by
# default), failing on any finding; a finding's input is left in build/fuzz/findings/.
echo "== linux-tsan: build"
scripts/build.sh linux-tsan
echo "== linux-tsan: test"
tsan_start=$SECONDS
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/threads/qt.supp" \
  ctest --test-dir build/linux-tsan -j 8 --timeout 900 --output-on-failure
echo "== linux-tsan: done in $((SECONDS - tsan_start)) s"
fuzz_start=$SECONDS
echo "== fuzz: every target for ${FUZZ_SECONDS:-30} s"
scripts/fuzz.sh
echo "== fuzz: done in $((SECONDS - fuzz_start)) s"
