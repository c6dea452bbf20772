#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the CMake option ZEMO_BUILD_FUZZ, in a build
# folder of their own), and runs each for the given number of seconds
# (default 60) over a working corpus seeded from tests/fixtures/fuzz.
#
#   scripts/fuzz.sh [seconds] [target...]     targets: intel_hex srecord absolute_file sdcc_debug_file profile expression workspace command dap
#   scripts/fuzz.sh --quick [target...]       every target (or those named) for 30 s each: a CI-sized
#                                             run of about five minutes (FUZZ_QUICK_SECONDS changes it)
#
# Findings (crash-*, leak-*, timeout-*) land in the build folder; copy the
# interesting inputs into tests/fixtures/fuzz/<target>/ so the tests replay them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --quick ]; then
  shift
  seconds=${FUZZ_QUICK_SECONDS:-30}
else
  seconds=${1:-60}
  [ $# -gt 0 ] && shift
fi
case $seconds in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [seconds|--quick] [target...]" >&2; exit 2 ;;
esac
targets=${*:-intel_hex srecord absolute_file sdcc_debug_file profile expression workspace command dap}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
for target in $targets; do
  case $target in
    intel_hex|srecord|absolute_file|sdcc_debug_file|profile|expression|workspace|command|dap) ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
done

# The targets come from fuzz/CMakeLists.txt, in a clang build of their own.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
  -DZEMO_BUILD_FUZZ=ON -DZEMO_BUILD_TESTS=OFF -DZEMO_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

for target in $targets; do
  work="$build/corpus_$target"
  mkdir -p "$work"
  seed="$root/tests/fixtures/fuzz/$target"
  dict="$root/fuzz/$target.dict"
  set -- "$build/fuzz_$target" "$work"
  [ -d "$seed" ] && set -- "$@" "$seed"
  [ -f "$dict" ] && set -- "$@" -dict="$dict"
  # Debug files, expressions and command lines get inputs long enough to
  # nest a type or an expression thousands of levels deep.
  maxlen=4096
  case $target in sdcc_debug_file|expression|command) maxlen=262144 ;; esac
  echo "== $target for ${seconds}s"
  (cd "$build" && "$@" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -print_final_stats=1)
done
