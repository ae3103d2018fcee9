#!/usr/bin/env bash
# Configures and builds everything (the application, libraries, tests and
# benchmarks) into build/, then starts the application when a display is
# there (not in CI, not with PRISMAL_NO_LAUNCH=1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRISMAL_BUILD_DIR:-$root/build}
if command -v ccache >/dev/null; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=true
  export CCACHE_BASEDIR=$root
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${PRISMAL_BUILD_TYPE:-RelWithDebInfo} ${PRISMAL_CMAKE_ARGS:-}
# The preset bake reads the job count too, to run no more processes than that.
export PRISMAL_BUILD_JOBS=${PRISMAL_BUILD_JOBS:-$(nproc)}
# In a sanitizer build the generators and the bake are instrumented too, and
# the test lists are read by running each test program: their exit leaks are
# not findings (the tests themselves run with leak checking on).
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} cmake --build "$build" -j "$PRISMAL_BUILD_JOBS"

app="$build/app/prismal-rimfold"
if [ -x "$app" ] && [ -z "${CI:-}" ] && [ "${PRISMAL_NO_LAUNCH:-0}" != 1 ] && [ -n "${DISPLAY:-}" ]; then
  echo "Starting $app"
  nohup "$app" >/dev/null 2>&1 &
fi
