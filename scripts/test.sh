#!/usr/bin/env bash
# Sets up the machine, builds every target and runs every test: the Linux suite, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit and 64-bit Windows suites
# under Wine.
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
# The Windows DLLs, 32-bit and 64-bit: the whole suite under 32-bit and under 64-bit Wine, each in
# a Wine prefix made afresh for this run in a temporary folder (scripts/wine-run.sh) and removed
# afterwards; each build also makes the release DLLs that hosts get (release/), which the suite
# checks for version resources, imports, no test seam and load-call-unload rounds (tests/windows),
# and Kelvaro.exe, whose window test runs once more on a virtual display (tests/frontend).
windows_start=$SECONDS
remove_wine_prefixes() {
  local preset
  for preset in win32 win64; do
    if [ -d build/$preset ]; then scripts/wine-run.sh build/$preset --remove; fi
  done
}
remove_wine_prefixes
trap remove_wine_prefixes EXIT
run_preset win32
run_preset win64
echo "== Windows part (builds, Wine prefixes, tests): $((SECONDS - windows_start)) s"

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
