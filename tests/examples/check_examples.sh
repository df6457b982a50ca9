#!/usr/bin/env bash
# Runs every example on a scanned page and checks what each one says and writes.
# Usage: check_examples.sh <folder of the example programs> <nyvorn program> <page.bmp> <scratch folder>
# The same checks serve the build tree, an installed tree and the unpacked Debian packages.
set -euo pipefail
bin=$1 nyvorn=$2 page=$3 out=$4
mkdir -p "$out"
fail() { echo "check_examples: $*" >&2; exit 1; }
# A page as nyvorn writes it (bottom row first, rows as long as the width needs), so that two pages
# compare byte for byte.
canonical() { "$nyvorn" clean --force --stages none "$1" "$2" >>"$out/nyvorn.log" 2>&1; }
size_of() { "$nyvorn" info "$1" | sed -n 's/^ *image *//p'; }

# Skew only: the sample page is turned about 1.5 degrees clockwise.
"$bin/measure_skew" "$page" >"$out/skew.txt"
grep -Eq ': skew -[0-9]+ in [0-9]+ pixels: 1\.[0-9]+ degrees clockwise, confidence 0\.[3-9][0-9]$' "$out/skew.txt" ||
  fail "measure_skew: $(cat "$out/skew.txt")"

# The clean page keeps the size of the scan, is upright, and is what `nyvorn clean` makes of it.
# The two take the same steps with the same settings; the tool holds a page top row first, the
# example in the file's order, and on the straightened page line removal decides about a hundred
# bytes differently for it. An upside-down page differs in every row with ink, a wider one in its
# size. The four report boxes reach the program's handler, none reaches standard error.
"$bin/clean_page" "$page" "$out/clean.bmp" >"$out/clean.txt" 2>"$out/clean.err"
[ "$(grep -c '^box [0-9]:.*Status 0' "$out/clean.txt")" = 4 ] || fail "clean_page: $(cat "$out/clean.txt")"
[ ! -s "$out/clean.err" ] || fail "clean_page wrote to standard error: $(cat "$out/clean.err")"
[ "$(size_of "$out/clean.bmp")" = "$(size_of "$page")" ] ||
  fail "clean_page: $(size_of "$out/clean.bmp") from $(size_of "$page")"
"$nyvorn" clean --force "$page" "$out/reference.bmp" >>"$out/nyvorn.log" 2>&1
canonical "$out/clean.bmp" "$out/clean.canonical.bmp"
canonical "$out/reference.bmp" "$out/reference.canonical.bmp"
bytes=$(stat -c %s "$out/reference.canonical.bmp")
differ=$(cmp -l "$out/clean.canonical.bmp" "$out/reference.canonical.bmp" | wc -l || true)
[ "$differ" -lt $((bytes / 100)) ] || fail "clean_page: $differ of $bytes bytes differ from nyvorn clean"

# A symbol written into the top right corner is read back there, upright, with its text.
"$bin/write_symbol" "$out/clean.bmp" "$out/marked.bmp" "Nyvorn example" >/dev/null
check_symbol() {
  "$bin/read_symbols" "$1" >"$out/symbols.txt"
  local width=${2%% *}
  grep -q '^  version [A-H] at [0-9]*, [0-9]*, turned 0 degrees: "Nyvorn example"$' "$out/symbols.txt" ||
    fail "read_symbols $1: $(cat "$out/symbols.txt")"
  read -r x y < <(sed -n 's/^  version . at \([0-9]*\), \([0-9]*\),.*/\1 \2/p' "$out/symbols.txt")
  [ "$x" -gt $((width / 2)) ] && [ "$y" -lt 500 ] || fail "read_symbols $1: the symbol is at $x, $y"
}
check_symbol "$out/marked.bmp" "$(size_of "$page")"

# The counter goes into the bottom part of the page as seen (the start of a bottom-up file) and
# leaves the symbol alone.
"$bin/stamp_counter" "$out/marked.bmp" "$out/stamped.bmp" 17 >/dev/null
check_symbol "$out/stamped.bmp" "$(size_of "$page")"
canonical "$out/marked.bmp" "$out/marked.canonical.bmp"
canonical "$out/stamped.bmp" "$out/stamped.canonical.bmp"
last=$(cmp -l "$out/marked.canonical.bmp" "$out/stamped.canonical.bmp" | tail -n 1 | awk '{print $1}' || true)
bytes=$(stat -c %s "$out/marked.canonical.bmp")
[ -n "$last" ] && [ "$last" -lt $((bytes / 4)) ] ||
  fail "stamp_counter: the last changed byte is ${last:-none} of $bytes"
echo "check_examples: every example did its job"
