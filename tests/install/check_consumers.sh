#!/usr/bin/env bash
# Builds the installed examples against an installed tree only, once through its CMake package and
# once through pkg-config, and runs them (tests/examples/check_examples.sh).
# Usage: check_consumers.sh <prefix> <source folder> <scratch folder>
set -euo pipefail
prefix=$1 source=$2 scratch=$3
examples=$prefix/share/doc/Nyvorn/examples
page=$source/samples/form.bmp
check=$source/tests/examples/check_examples.sh
[ -f "$examples/clean_page.c" ] || { echo "check_consumers: no examples in $examples" >&2; exit 1; }

# find_package(Nyvorn) with nothing but the prefix to look in.
cmake -S "$examples" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/cmake.log"
cmake --build "$scratch/cmake" >>"$scratch/cmake.log"
"$check" "$scratch/cmake" "$prefix/bin/nyvorn" "$page" "$scratch/cmake-run"

# pkg-config with the prefix's files only; the program finds the libraries by its own RUNPATH.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
mkdir -p "$scratch/pkgconfig"
# The helper is C; the examples are C or C++.
cc -c $(pkg-config --cflags nyvorn) "$examples/support.c" -o "$scratch/pkgconfig/support.o"
for example in "$examples"/*.c "$examples"/*.cpp; do
  name=$(basename "${example%.*}")
  [ "$name" = support ] && continue
  compiler=cc
  [ "${example##*.}" = cpp ] && compiler=c++
  $compiler $(pkg-config --cflags nyvorn) "$example" "$scratch/pkgconfig/support.o" \
    $(pkg-config --libs nyvorn) -Wl,-rpath,"$prefix/lib" -o "$scratch/pkgconfig/$name"
done
"$check" "$scratch/pkgconfig" "$prefix/bin/nyvorn" "$page" "$scratch/pkgconfig-run"
echo "check_consumers: the examples build and run against $prefix"
