#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (default 30 s; FUZZ_SECONDS),
# seeded with its corpus; fails on any finding. A crashing input is left in build/fuzz/findings/.
# FUZZ_TARGETS names a subset (for example "line skew"); FUZZ_FORK=N runs N fuzzing processes per
# target in libFuzzer's fork mode, for long local campaigns (timeouts and out-of-memory inputs still
# count as findings there).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
scripts/build.sh fuzz >/dev/null
fixtures=$(cd .. && pwd)/shared/fixtures
mkdir -p build/fuzz/findings
status=0
targets=${FUZZ_TARGETS:-$(cd build/fuzz/bin && ls fuzz_* | sed 's/^fuzz_//')}
for name in $targets; do
  target=build/fuzz/bin/fuzz_$name
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz-regressions/$name" ] && seeds+=("tests/fuzz-regressions/$name")
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  if [ "$name" = bmp_read ] && [ -d "$fixtures/bmpsuite" ]; then
    for f in "$fixtures"/bmpsuite/[gqb]/*.bmp; do cp -n "$f" "$corpus/"; done
  fi
  echo "== fuzz $name for $seconds s"
  # A fixed seed makes the run repeatable: what passed here passes in CI on the same inputs.
  fork=()
  [ -n "${FUZZ_FORK:-}" ] && fork=(-fork="$FUZZ_FORK" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
  if ! "$target" "${fork[@]}" -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=2500 -print_final_stats=1 \
       -artifact_prefix="build/fuzz/findings/$name-" "$corpus" "${seeds[@]}" 2>"build/fuzz/$name.log"; then
    echo "fuzz $name: a finding (see build/fuzz/$name.log and build/fuzz/findings/)"
    tail -30 "build/fuzz/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE|^#[0-9]+: cov' "build/fuzz/$name.log" | tail -2 || true
  fi
done
exit $status
