#!/bin/sh
# Builds the loaders' libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds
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
cxx=${CXX_FUZZ:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
mkdir -p "$build"

sources="$root/host/debuginfo/AbsoluteReader.cpp $root/host/debuginfo/CdbReader.cpp $root/host/debuginfo/DebugDatabase.cpp
  $root/host/debuginfo/FileImage.cpp $root/host/debuginfo/HexLoader.cpp
  $root/host/debuginfo/TypeDescriptor.cpp"
# The session's plain logic with the expression language, as the debugger
# links it; the host exports are left to each target.
session=""
for f in "$root"/host/app/*.cpp; do
  case $f in *Exports.cpp) ;; *) session="$session $f" ;; esac
done
session="$session $root/host/expr/Expression.cpp $root/host/expr/ValueFormat.cpp $root/host/expr/HoverName.cpp
  -I$root/host/expr -pthread -ldl"

for target in $targets; do
  case $target in
    intel_hex) main=FuzzIntelHex.cpp ;;
    srecord) main=FuzzSRecord.cpp ;;
    absolute_file) main=FuzzAbsoluteFile.cpp ;;
    sdcc_debug_file) main=FuzzSdccDebugFile.cpp ;;
    profile) main=FuzzProfile.cpp ;;
    expression) main=FuzzExpression.cpp ;;
    workspace) main=FuzzWorkspace.cpp ;;
    command) main=FuzzCommand.cpp ;;
    dap) main=FuzzDapMessages.cpp ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  srcs=$sources
  [ "$target" = profile ] && srcs="$root/host/app/ProfileFile.cpp"
  # Expressions are evaluated against the real controller core, linked in.
  # The symbol exports reach the session's state.
  [ "$target" = expression ] && srcs="$sources $session $root/host/app/SymbolExports.cpp $(ls "$root"/plugin/core/*.cpp)
    -I$root/plugin/core -I$root/tests/expr -I$root/tests/debuginfo"
  # What the debug file gives is evaluated as expressions are.
  [ "$target" = sdcc_debug_file ] && srcs="$sources $root/host/expr/Expression.cpp $root/host/expr/ValueFormat.cpp -I$root/host/expr"
  # The workspace restore runs on a session document with a processor of its own.
  [ "$target" = workspace ] && srcs="$sources $session"
  # Command lines run on a session of the example program; the controller core
  # and the plug-in's exports are linked in and the program binds itself.
  [ "$target" = command ] && srcs="$sources $session $root/host/app/SymbolExports.cpp $(ls "$root"/plugin/core/*.cpp)
    $root/plugin/shell/Exports.cpp $root/plugin/shell/PluginMessage.cpp -I$root/plugin -I$root/plugin/core
    -DEXAMPLES_DIR=\"$root/examples\" -rdynamic"
  # The debug adapter's framing and request reader, on nlohmann-json.
  [ "$target" = dap ] && srcs="$root/host/dap/DapFraming.cpp $root/host/dap/DapMessages.cpp -I$root/host/dap"
  # shellcheck disable=SC2086
  $cxx $flags -I"$root" -I"$root/host/debuginfo" -I"$root/host/app" -I"$root/fuzz" -I"$root/tests/debuginfo" \
    "$root/fuzz/$main" $srcs \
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
  # Debug files, expressions and command lines get inputs long enough to
  # nest a type or an expression thousands of levels deep.
  maxlen=4096
  case $target in sdcc_debug_file|expression|command) maxlen=262144 ;; esac
  echo "== $target for ${seconds}s"
  (cd "$build" && "$@" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -print_final_stats=1)
done
