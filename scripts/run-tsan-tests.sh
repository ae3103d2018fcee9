#!/usr/bin/env bash
# Builds the ThreadSanitizer tree (build-tsan/) and runs the layer, application
# and platform tests in it. Any race report fails the run, also one from a
# program a test starts (the real application), whose exit code the test may
# not look at: every process writes its reports into one folder, read at the
# end. Arguments go to ctest (e.g. -R '^AppDriver').
#   PRISMAL_TSAN_BUILD_DIR    the TSan tree (default build-tsan/)
#   PRISMAL_CONTENT_PACK_FROM the built-in presets to take instead of baking
#                             them instrumented (default: build/'s pack, built
#                             first when missing)
#   PRISMAL_BUILD_JOBS        compile jobs (default nproc)
#   PRISMAL_TEST_JOBS         tests at once (default nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRISMAL_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${PRISMAL_BUILD_JOBS:-$(nproc)}
export PRISMAL_BUILD_JOBS=$jobs
if command -v ccache >/dev/null; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=true
  export CCACHE_BASEDIR=$root
fi

# Baked instrumented, the pack costs many times its normal time; the normal
# build's pack is the same bytes.
pack=${PRISMAL_CONTENT_PACK_FROM:-}
if [ -z "$pack" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j "$jobs" --target prismal_content_pack
  pack=$root/build/app/Prismal_Rimfold.bin
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRISMAL_TSAN=ON \
  -DPRISMAL_BUILD_BENCH=OFF -DPRISMAL_CONTENT_PACK_FROM="$pack"
areas='layers|app|platform'
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -nE "s/^((${areas})_[a-z0-9_]+_test):.*/\1/p")
cmake --build "$build" -j "$jobs" --target "${targets[@]}" prismal-rimfold prismal_content_pack

cd "$build"
reports=$(mktemp -d "$build/tsan-reports.XXXXXX")
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
export TSAN_OPTIONS="${TSAN_OPTIONS:-} halt_on_error=0 second_deadlock_stack=1 log_path=$reports/report"
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure -j "${PRISMAL_TEST_JOBS:-$(nproc)}" -L "^(${areas})\$" "$@" || status=$?

shopt -s nullglob
found=("$reports"/report.*)
if [ ${#found[@]} -gt 0 ]; then
  for f in "${found[@]}"; do
    echo "=== $f"
    cat "$f"
  done
  echo "run-tsan-tests: ThreadSanitizer wrote ${#found[@]} report file(s) (kept in $reports)" >&2
  exit 1
fi
rm -rf "$reports"
exit "$status"
