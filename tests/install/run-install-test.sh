#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds a host program against the installed package
# with find_package(blockflow CONFIG) and runs it.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/blockflow/blockflow.h"
test -f "$work/prefix/include/blockflow/hostapi/CzoODB.h"
cmake -S "$source_dir/tests/install/consumer" -B "$work/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
out=$("$work/build/consumer")
echo "$out"
test "$out" = "valid 1"
