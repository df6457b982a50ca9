#!/usr/bin/env bash
# Makes the Debian packages, checks what they depend on, unpacks them into a scratch folder
# (dpkg -x, as a fresh machine would install them but without root) and runs the tool and the
# examples from there.
# Usage: package_test.sh <build folder> <source folder> <libraries as Name:major.minor,...> <scratch>
set -euo pipefail
build=$1 source=$2 libraries=$3 scratch=$4
here=$(dirname "$0")
unset LD_LIBRARY_PATH # the tree must work by its RUNPATHs alone
fail() { echo "package_test: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/root"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }

field() { dpkg-deb -f "$1" "$2"; }
declare -A depends
for deb in "$scratch"/packages/*.deb; do
  depends[$(field "$deb" Package)]=$(field "$deb" Depends)
  dpkg -x "$deb" "$scratch/root"
done
version=$(field "$(ls "$scratch"/packages/libnyvorn_*.deb)" Version)
for package in libnyvorn libnyvorn-dev nyvorn; do
  [ -n "${depends[$package]+set}" ] || fail "no package $package"
done
# The system libraries come from dpkg-shlibdeps, the kit's own from the components.
[[ ${depends[libnyvorn]} == *libc6* && ${depends[libnyvorn]} == *libfreetype6* ]] ||
  fail "libnyvorn depends on: ${depends[libnyvorn]}"
for package in libnyvorn-dev nyvorn kelvaro; do
  [ -n "${depends[$package]+set}" ] || continue
  [[ ${depends[$package]} == *"libnyvorn (= $version)"* ]] || fail "$package depends on: ${depends[$package]}"
done
[[ ${depends[nyvorn]} == *libtiff* ]] || fail "nyvorn depends on: ${depends[nyvorn]}"

prefix=$scratch/root/usr
"$here/check_tree.sh" "$prefix" "$libraries" "$build" "$source"
"$prefix/bin/nyvorn" --version | grep -q '^NySkew32 ' || fail "nyvorn --version: $("$prefix/bin/nyvorn" --version)"
"$here/check_consumers.sh" "$prefix" "$source" "$scratch"
echo "package_test: ${!depends[*]} unpack and run"
