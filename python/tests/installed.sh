#!/usr/bin/env bash
# The package as installed: the runtime and python components into a scratch prefix, imported
# from there alone (no build folder on any path), cleaning the sample page.
# Usage: installed.sh BUILD_DIR SOURCE_DIR PYTHON SCRATCH
set -euo pipefail
build=$1 source=$2 python=$3 scratch=$4
rm -rf "$scratch"
for component in runtime python; do
  cmake --install "$build" --prefix "$scratch" --component "$component" >/dev/null
done
cd "$scratch"
PYTHONPATH="$scratch/lib/python3/dist-packages" "$python" - "$source/samples/form.bmp" <<'PY'
import os, sys
import nyvorn
assert nyvorn.__file__.startswith(os.getcwd()), nyvorn.__file__
result = nyvorn.clean(nyvorn.read(sys.argv[1]))
assert result.skew.straightened and result.stage("lines").removed > 0
print("installed package cleans the sample:", [s.name for s in result.stages])
PY
