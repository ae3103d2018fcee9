#!/usr/bin/env bash
# Runs every benchmark executable of a build; each prints its own ratios.
set -eu
dir=${1:-build/bench}
for exe in "$dir"/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true
done
