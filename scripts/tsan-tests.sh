#!/bin/sh
# Builds the test programs that start threads with ThreadSanitizer in a build
# folder of their own and runs every test labelled "threaded" (the tests'
# CMake files set the label and add the program to the target
# threaded_tests); exits non-zero when a test fails or ThreadSanitizer
# reports anything.
#
#   scripts/tsan-tests.sh [cmake options...]   build folder: build-tsan (TSAN_BUILD_DIR to change),
#                                              TSAN_JOBS parallel jobs (default: every core)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TSAN_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -O1 -g" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DZEMO_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --target threaded_tests -j "$jobs"

# Any report fails the test it comes from: halt at the first one with an exit
# status of our own. The programs the tests start (zemo for the adapter's
# tests and the protocol client) are the ThreadSanitizer build too.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
if [ -z "$(ctest --test-dir "$build" -N -L threaded | grep 'Test *#')" ]; then
  echo "== no test carries the label threaded" >&2
  exit 1
fi
ctest --test-dir "$build" -L threaded -j "$jobs" --output-on-failure
echo "== no ThreadSanitizer reports"
