#!/usr/bin/env bash
# Benchmark of `nyvorn clean` (all default stages, reading and writing included) over 64 copies of
# the standard page, with --jobs 1 and --jobs equal to the cores, and of unpaper (Debian's package,
# its default filters and deskew) on the same pages as the reference. Usage: bench/clean.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/linux}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
"$bin/make_page" "$work/page.bmp"
for i in $(seq -w 1 64); do cp "$work/page.bmp" "$work/in/p$i.bmp"; done
cores=$(nproc)
now() { date +%s.%N; }
run() { # label, command...
  local label=$1; shift
  local start end
  start=$(now); "$@" >/dev/null 2>&1; end=$(now)
  awk -v l="$label" -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "%-34s %7.2f s  %7.1f ms/page  %6.1f pages/s\n", l, t, 1000 * t / 64, 64 / t }'
}
rm -rf "$work/o1" "$work/on" "$work/b1" "$work/bn"
run "nyvorn clean --jobs 1 (bmp -> bmp)" "$bin/nyvorn" clean -q --jobs 1 "$work"/in/*.bmp "$work/b1"
run "nyvorn clean --jobs $cores (bmp -> bmp)" "$bin/nyvorn" clean -q --jobs "$cores" "$work"/in/*.bmp "$work/bn"
run "nyvorn clean --jobs 1 (bmp -> tif)" "$bin/nyvorn" clean -q --format tif --jobs 1 "$work"/in/*.bmp "$work/o1"
run "nyvorn clean --jobs $cores (bmp -> tif)" "$bin/nyvorn" clean -q --format tif --jobs "$cores" "$work"/in/*.bmp "$work/on"
if command -v unpaper >/dev/null && command -v convert >/dev/null; then
  # unpaper reads PNM: the same pages as PBM, converted before the clock starts.
  convert "$work/page.bmp" "$work/page.pbm"
  mkdir -p "$work/u"
  # It takes seconds a page, so it cleans 8 of the pages; the figures are per page.
  start=$(now)
  for i in $(seq 1 8); do unpaper -q --overwrite "$work/page.pbm" "$work/u/p$i.pbm" >/dev/null 2>&1; done
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "%-34s %7.2f s  %7.1f ms/page  %6.1f pages/s\n", "unpaper (defaults), 8 pages", t, 1000 * t / 8, 8 / t }'
else
  echo "unpaper or convert missing: reference not timed (scripts/setup.sh installs unpaper)"
fi
