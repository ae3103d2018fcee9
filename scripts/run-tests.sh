#!/usr/bin/env bash
# Builds, then runs every test. Tests that open windows get a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PRISMAL_BUILD_DIR:-$root/build}
PRISMAL_NO_LAUNCH=1 "$root/scripts/build.sh"
cd "$build"
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
jobs=$(nproc)
# Every test runs once: a failure fails the run.
# Without shared memory, as in own-display.sh.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -extension MIT-SHM" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
