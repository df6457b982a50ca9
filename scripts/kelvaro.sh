#!/usr/bin/env bash
# Builds the kit and starts Kelvaro, the board-reading window (it needs a desktop session).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux >/dev/null
exec build/linux/bin/Kelvaro "$@"
