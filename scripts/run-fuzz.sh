#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan, JUCE included) into
# build-fuzz/ (the tree scripts/run-sanitized-tests.sh runs the suite in) and runs each for PRISMAL_FUZZ_SECONDS (30) seconds, up to
# PRISMAL_FUZZ_JOBS (nproc) at a time, from seeds the program's writers make
# and the kept reproducers. Fails on any crash, leak, hang (10 s on one input)
# or out-of-memory; the input that did it is left in <build>/fuzz-run/<target>/.
# Arguments, when given, name the entries to run (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRISMAL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${PRISMAL_FUZZ_SECONDS:-30}
jobs=${PRISMAL_FUZZ_JOBS:-$(nproc)}
if command -v ccache >/dev/null; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=true CCACHE_BASEDIR=$root
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRISMAL_FUZZ=ON -DPRISMAL_BUILD_BENCH=OFF >/dev/null
# The build-time generators are instrumented too; their exit leaks are not findings.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --target fuzz_targets -j "$(nproc)"

run=$build/fuzz-run
rm -rf "$run"
mkdir -p "$run"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/prismal_fuzz_seeds" "$run/seeds" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LP_NUM_THREADS=2

if [ $# -gt 0 ]; then
  entries=("$@")
else
  mapfile -t entries < <(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
fi

fuzz_one() {
  local entry=$1 out=$run/$1
  mkdir -p "$out/corpus"
  local dirs=("$out/corpus" "$run/seeds/$entry")
  [ -d "$root/tests/fuzz_regressions/$entry" ] && dirs+=("$root/tests/fuzz_regressions/$entry")
  # Each target gets a home of its own: several write their data folders.
  if PRISMAL_RIMFOLD_HOME=$out/home "$build/fuzz/fuzz_$entry" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$out/" "${dirs[@]}" >"$out/log" 2>&1; then
    echo "ok      $entry: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$') runs"
  else
    echo "FAILED  $entry (log: $out/log)"
    tail -n 40 "$out/log"
    return 1
  fi
}

failed=0
running=0
for entry in "${entries[@]}"; do
  fuzz_one "$entry" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
