#!/usr/bin/env bash
# Runs a Windows program under Wine:
#   scripts/wine-run.sh <build folder> [win32|win64] <program.exe> [arguments...]
#
# The Wine prefix is made on first use for each build folder, in a fresh temporary folder whose
# path the build folder keeps (wine-prefix.path), and reused by every later run from that build
# folder. It is a 32-bit prefix (win32, the default) or a 64-bit one (win64), as the build. It uses Wine's null display driver: windows (message boxes) are created and behave as
# usual but nothing is displayed, so no display is needed and tests can find and close the boxes
# they expect. `scripts/wine-run.sh <build folder> --remove` stops the prefix's server and
# deletes the prefix.
set -euo pipefail
state=$(cd "$1" && pwd)
shift
arch=win32
case "${1:-}" in win32 | win64) arch=$1 && shift ;; esac
export WINEARCH=$arch
wine=wine
# Debian's wine command starts the 32-bit loader whenever it is installed; the 64-bit one is beside it.
if [ "$arch" = win64 ]; then wine=$(command -v wine64 || echo /usr/lib/wine/wine64); fi
export WINEDEBUG=-all
# No Mono or Gecko installation prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

record=$state/wine-prefix.path
exec 9>"$state/wine-prefix.lock"
flock 9
prefix=$(cat "$record" 2>/dev/null || true)
if [ "${1:-}" = --remove ]; then
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf -- "$prefix"
  fi
  rm -f -- "$record"
  exit 0
fi
if [ -z "$prefix" ] || [ ! -f "$prefix/.nyvorn-ready" ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/nyvorn-wine.XXXXXX")
  export WINEPREFIX=$prefix
  $wine wineboot -i >/dev/null 2>&1
  $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # Restart the server so that every later program starts with the null driver.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  touch "$prefix/.nyvorn-ready"
  echo "$prefix" >"$record"
fi
flock -u 9
exec 9>&-
export WINEPREFIX=$prefix
exec $wine "$@"
