#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed tree as a programmer would.
# Usage: install_test.sh <build folder> <source folder> <libraries as Name:major.minor,...> <scratch>
set -euo pipefail
build=$1 source=$2 libraries=$3 scratch=$4
here=$(dirname "$0")
unset LD_LIBRARY_PATH # the tree must work by its RUNPATHs alone
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log"
"$here/check_tree.sh" "$scratch/prefix" "$libraries" "$build" "$source"
"$here/check_consumers.sh" "$scratch/prefix" "$source" "$scratch"
