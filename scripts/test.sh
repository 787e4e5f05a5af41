#!/usr/bin/env bash
# Sets everything up and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
BUILD_DIR=build
if [ "${1:-}" = "--sanitize" ]; then
  BUILD_DIR=build-asan
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# Every reader over every sample and kept crasher, in the sanitizer build of
# the fuzz target (a replay, not a fuzzing run).
if [ "$BUILD_DIR" = build ]; then
  scripts/fuzz.sh --replay
fi
