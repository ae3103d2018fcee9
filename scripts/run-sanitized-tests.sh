#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer, LeakSanitizer and UBSan
# (JUCE included) into build-fuzz/, the tree the fuzz targets are built in,
# and runs every test there once, without a retry. Any sanitizer report fails
# its test; one that no test caught (a process a test started) still fails the
# run. Arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export PRISMAL_BUILD_DIR=${PRISMAL_FUZZ_BUILD_DIR:-$root/build-fuzz}
export PRISMAL_CMAKE_ARGS="-DPRISMAL_FUZZ=ON -DPRISMAL_BUILD_BENCH=OFF ${PRISMAL_CMAKE_ARGS:-}"
export PRISMAL_NO_LAUNCH=1
CC=clang CXX=clang++ "$root/scripts/run-tests.sh" "$@"
if grep -E 'SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$PRISMAL_BUILD_DIR/Testing/Temporary/LastTest.log"; then
  echo "A sanitizer report above came from a test that passed" >&2
  exit 1
fi
