#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer, LeakSanitizer and UBSan
# (JUCE included) into build-fuzz/, the tree the fuzz targets are built in,
# and runs every test there. Any sanitizer report fails its test. Arguments
# go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export PRISMAL_BUILD_DIR=${PRISMAL_FUZZ_BUILD_DIR:-$root/build-fuzz}
export PRISMAL_CMAKE_ARGS="-DPRISMAL_FUZZ=ON -DPRISMAL_BUILD_BENCH=OFF ${PRISMAL_CMAKE_ARGS:-}"
CC=clang CXX=clang++ exec "$root/scripts/run-tests.sh" "$@"
