#!/usr/bin/env bash
# Configures and builds everything (libraries, tests, benchmarks) into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRISMAL_BUILD_DIR:-$root/build}
if command -v ccache >/dev/null; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=true
  export CCACHE_BASEDIR=$root
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${PRISMAL_BUILD_TYPE:-RelWithDebInfo} ${PRISMAL_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
