#!/usr/bin/env bash
# Runs a Windows program under Wine:
#   scripts/wine-run.sh <build folder> [win32|win64] <program.exe> [arguments...]
#
# The Wine prefix is made on first use for each build folder, in a fresh temporary folder whose
# path the build folder keeps (wine-prefix.path), and reused by every later run from that build
# folder. It is a 32-bit prefix (win32, the default) or a 64-bit one (win64), as the build. It uses Wine's null display driver: windows (message boxes) are created and behave as
# usual but nothing is displayed, so no display is needed and tests can find and close the boxes
# they expect. With NYVORN_WINE_DISPLAY=x11 (and DISPLAY naming an X server, a virtual one in the
# tests) windows are drawn on that display instead, in a second prefix of the build folder that
# keeps Wine's X11 driver. `scripts/wine-run.sh <build folder> --remove` stops the prefixes'
# servers and deletes the prefixes.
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
driver=null
record=$state/wine-prefix.path
if [ "${NYVORN_WINE_DISPLAY:-}" = x11 ] && [ -n "${DISPLAY:-}" ]; then
  driver=x11
  record=$state/wine-prefix-x11.path
  unset WAYLAND_DISPLAY
else
  unset DISPLAY WAYLAND_DISPLAY
fi
exec 9>"$state/wine-prefix.lock"
flock 9
if [ "${1:-}" = --remove ]; then
  for record in "$state/wine-prefix.path" "$state/wine-prefix-x11.path"; do
    prefix=$(cat "$record" 2>/dev/null || true)
    if [ -n "$prefix" ] && [ -d "$prefix" ]; then
      WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
      rm -rf -- "$prefix"
    fi
    rm -f -- "$record"
  done
  exit 0
fi
prefix=$(cat "$record" 2>/dev/null || true)
if [ -z "$prefix" ] || [ ! -f "$prefix/.nyvorn-ready" ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/nyvorn-wine.XXXXXX")
  export WINEPREFIX=$prefix
  $wine wineboot -i >/dev/null 2>&1
  if [ $driver = null ]; then
    $wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  fi
  # Restart the server so that every later program starts with the null driver.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  touch "$prefix/.nyvorn-ready"
  echo "$prefix" >"$record"
fi
flock -u 9
exec 9>&-
export WINEPREFIX=$prefix
if [ $driver = x11 ]; then
  # The prefix's desktop holds on to this display, which goes when the virtual display does: the
  # server and its programs end with the program, and the next run starts them on its own display.
  status=0
  $wine "$@" || status=$?
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit $status
fi
exec $wine "$@"
