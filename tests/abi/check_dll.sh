#!/usr/bin/env bash
# Checks a Windows DLL: it exports exactly the names of its .def file, undecorated, and imports only
# the system's own libraries (the C and C++ runtimes are linked in; msvcrt.dll is the system's C
# library). Usage: check_dll.sh <objdump> <dll> <def>
set -euo pipefail
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll")
expected=$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | sed 's/^[[:space:]]*//; s/[;@ =].*//' | grep -v '^$' | sort)
actual=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
status=0
if [ "$expected" != "$actual" ]; then
  echo "exports of $dll differ from $def:"
  diff <(echo "$expected") <(echo "$actual") || true
  status=1
fi
imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
unexpected=$(echo "$imports" | grep -viE '^(kernel32|user32|gdi32|msvcrt)\.dll$' || true)
if [ -n "$unexpected" ]; then
  echo "$dll needs libraries beyond the system's own: $unexpected"
  status=1
fi
[ $status -eq 0 ] && echo "$(echo "$expected" | wc -l) exports as listed, imports: $(echo $imports)"
exit $status
