#!/usr/bin/env bash
# Installs the build into a fresh prefix and draws every example with the installed program, in
# a folder without a UTILITY database, so the bundled one is found in the prefix's data folder.
# Each drawing must pass the geometry checker, xmllint and rsvg-convert.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
bin="$work/prefix/bin/blockflow"
test -f "$work/prefix/share/blockflow/UTILITY.json"
mkdir "$work/run"
cd "$work/run"
for model in crude-unit gas-plant three-block; do
  cp "$work/prefix/share/blockflow/examples/$model.json" .
  out=$("$bin" draw --verbose "$model.json" -o "$model.db")
  echo "$out" | head -2
  echo "$out" | grep -q "utility database: $work/prefix/share/blockflow/UTILITY.json (the bundled default)"
  "$bin" check "$model.db" >/dev/null
  xmllint --noout "$model.svg"
  rsvg-convert "$model.svg" -o "$model.png"
  test -s "$model.png"
done
