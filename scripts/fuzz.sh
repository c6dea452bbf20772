#!/bin/sh
# Builds the loaders' libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds
# (default 60) over a working corpus seeded from tests/fixtures/fuzz.
#
#   scripts/fuzz.sh [seconds] [target...]     targets: intel_hex srecord absolute_file profile expression
#
# Findings (crash-*, leak-*, timeout-*) land in the build folder; copy the
# interesting inputs into tests/fixtures/fuzz/<target>/ so the tests replay them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-intel_hex srecord absolute_file profile expression}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${CXX_FUZZ:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
mkdir -p "$build"

sources="$root/host/debuginfo/AbsoluteReader.cpp $root/host/debuginfo/DebugDatabase.cpp
  $root/host/debuginfo/FileImage.cpp $root/host/debuginfo/HexLoader.cpp
  $root/host/debuginfo/TypeDescriptor.cpp"

for target in $targets; do
  case $target in
    intel_hex) main=FuzzIntelHex.cpp ;;
    srecord) main=FuzzSRecord.cpp ;;
    absolute_file) main=FuzzAbsoluteFile.cpp ;;
    profile) main=FuzzProfile.cpp ;;
    expression) main=FuzzExpression.cpp ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  srcs=$sources
  [ "$target" = profile ] && srcs="$root/host/app/ProfileFile.cpp"
  # Expressions are evaluated against the real controller core, linked in.
  [ "$target" = expression ] && srcs="$sources $root/host/expr/Expression.cpp $root/host/expr/ValueFormat.cpp
    $root/host/debuginfo/SymbolExports.cpp $(ls "$root"/plugin/core/*.cpp)
    -I$root/host/expr -I$root/plugin/core -I$root/tests/expr -I$root/tests/debuginfo"
  # shellcheck disable=SC2086
  $cxx $flags -I"$root" -I"$root/host/debuginfo" -I"$root/host/app" -I"$root/fuzz" "$root/fuzz/$main" $srcs \
    -o "$build/fuzz_$target"
done

for target in $targets; do
  work="$build/corpus_$target"
  mkdir -p "$work"
  seed="$root/tests/fixtures/fuzz/$target"
  dict="$root/fuzz/$target.dict"
  set -- "$build/fuzz_$target" "$work"
  [ -d "$seed" ] && set -- "$@" "$seed"
  [ -f "$dict" ] && set -- "$@" -dict="$dict"
  echo "== $target for ${seconds}s"
  (cd "$build" && "$@" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1)
done
