#!/bin/sh
# Installs what is missing, builds, and runs every test twice: in the release
# build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer;
# then the threaded tests with ThreadSanitizer. Warnings fail each build.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DZEMO_WERROR=ON
ctest --test-dir "$root/build" -j "$(nproc)" --output-on-failure

"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DZEMO_SANITIZE=ON -DZEMO_BUILD_BENCH=OFF -DZEMO_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" -j "$(nproc)" --output-on-failure

# The threaded tests once more under ThreadSanitizer.
"$root/scripts/tsan-tests.sh" -DZEMO_WERROR=ON
