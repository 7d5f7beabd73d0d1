#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [--sanitize] [ctest arguments]
# --sanitize: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own
# clang build folder (build-asan, which also holds the fuzz targets); any report fails the test that
# caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  # shellcheck source=scripts/sanitized-build.sh
  source scripts/sanitized-build.sh
  build=$sanitized_build
  # Leak checking is off: the graphics driver that EGL loads and unloads leaves allocations that
  # no longer belong to any module at exit, so they cannot be told from ours (scripts/lsan.supp
  # serves a run with ASAN_OPTIONS=detect_leaks=1 of the tests that draw nothing).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  sanitized_configure
else
  cmake -S . -B "$build" -G Ninja "${configure[@]}"
fi
cmake --build "$build" --parallel "$(nproc)"
root=$PWD
cd "$build"
# ctest starts the tests that took longest first when it knows their times; a fresh build folder
# gets the times of a sanitized run (tests/ctest-costs.txt), so that a long test does not start
# last and run alone. One job more than cores keeps them busy while tests wait on child processes
# and sockets.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p Testing/Temporary
  cp "$root/tests/ctest-costs.txt" "$costs"
fi
ctest --output-on-failure --parallel "$(( $(nproc) + 1 ))" --timeout 600 "$@"
