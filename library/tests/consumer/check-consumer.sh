#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch prefix and builds consumer.c against
# it twice: with pkg-config and with find_package(Toolwell).
set -euo pipefail
build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name toolwell.pc -print -quit)
lib=$(dirname "$(find "$prefix" -name 'libtoolwell.so.1' -print -quit)")
[ -L "$lib/libtoolwell.so" ] || { echo "libtoolwell.so link missing"; exit 1; }

export PKG_CONFIG_PATH=$(dirname "$pc")
cc -o "$work/by-pkgconfig" "$here/consumer.c" $(pkg-config --cflags --libs toolwell)
LD_LIBRARY_PATH=$lib "$work/by-pkgconfig"

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH=$lib "$work/cmake-build/consumer"
echo "consumer built and ran through pkg-config and find_package"
