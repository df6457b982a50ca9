#!/usr/bin/env bash
# Checks an installed tree: every library with its versioned names, SONAME and pkg-config version;
# RUNPATHs relative to the file ($ORIGIN) so that the tree works wherever it lies; and no trace of
# the build or source folder in a RUNPATH, a SONAME or any installed text file (pkg-config, CMake
# package, headers, examples). Debug information may name the sources; packages strip it.
# Usage: check_tree.sh <prefix> <libraries as Name:major.minor,...> <folder that must not appear>...
set -euo pipefail
prefix=$1 libraries=$2
shift 2
fail() { echo "check_tree: $*" >&2; exit 1; }
[ -d "$prefix/lib" ] || fail "no $prefix/lib"
dynamic() { readelf -d "$1" | sed -n "s/.*($2) *[^[]*\[\(.*\)\]/\1/p"; }

IFS=, read -ra entries <<<"$libraries"
for entry in "${entries[@]}"; do
  name=${entry%%:*} version=${entry#*:}
  file=$prefix/lib/lib$name.so.$version soname=lib$name.so.${version%%.*}
  [ -f "$file" ] || fail "$file is missing"
  [ -L "$prefix/lib/$soname" ] || fail "$prefix/lib/$soname is missing"
  [ "$(dynamic "$file" SONAME)" = "$soname" ] || fail "$file: SONAME $(dynamic "$file" SONAME), not $soname"
  [ "$(dynamic "$file" RUNPATH)" = '$ORIGIN' ] || fail "$file: RUNPATH $(dynamic "$file" RUNPATH)"
  pc_version=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --modversion "$name")
  [ "$pc_version" = "$version" ] || fail "$name.pc: version $pc_version, not $version"
done

for program in "$prefix"/bin/*; do
  runpath=$(dynamic "$program" RUNPATH)
  case $runpath in '' | '$ORIGIN/../lib') ;; *) fail "$program: RUNPATH $runpath" ;; esac
  # Every library of the kit that the program loads comes from this tree.
  ldd "$program" | sed -n 's/.*\(libNy[^ ]*\) => \([^ ]*\).*/\1 \2/p' | while read -r library path; do
    [[ $(readlink -f "$path") == "$(readlink -f "$prefix/lib")"/* ]] || fail "$program loads $library from $path"
  done
done
[ -x "$prefix/bin/nyvorn" ] || fail "no nyvorn"
[ -f "$prefix/share/man/man1/nyvorn.1" ] || fail "no manual page"
[ -f "$prefix/include/nyvorn/status.h" ] || fail "no headers"
[ -f "$prefix/lib/cmake/Nyvorn/NyvornConfig.cmake" ] || fail "no CMake package"

for folder in "$@"; do
  if grep -rIlF "$folder" "$prefix"; then fail "the files above name $folder"; fi
done
echo "check_tree: $prefix holds ${#entries[@]} libraries, relocatable"
