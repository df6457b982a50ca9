#!/usr/bin/env bash
# Compares the functions a shared library exports with the names listed in a .def file.
set -euo pipefail
lib=$1 def=$2
expected=$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | sed 's/^[[:space:]]*//; s/[;@ =].*//' | grep -v '^$' | sort)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports of $lib differ from $def:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$expected" | wc -l) exports as listed"
