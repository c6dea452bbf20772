#!/bin/sh
# Builds the run-control, stimulation and thread tests with ThreadSanitizer
# in a build folder of their own and runs them; exits non-zero when a test
# fails or ThreadSanitizer reports anything.
#
#   scripts/tsan-tests.sh            build folder: build-tsan (TSAN_BUILD_DIR to change)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -O1 -g" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DZEMO_BUILD_BENCH=OFF >/dev/null
targets="app_tests core_tests"
# The debug adapter: its reader, serial and run threads around one session.
grep -q '^dap_tests:' "$build/build.ninja" 2>/dev/null || cmake "$build" >/dev/null
ninja -C "$build" -t targets all 2>/dev/null | grep -q '^dap_tests:' && targets="$targets zemo dap_tests"
cmake --build "$build" --target $targets

# Any report fails the run: halt at the first one with an exit status of our own.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
run() {
  name=$1
  shift
  echo "== $name $*"
  if ! (cd "$build" && "$@"); then
    echo "== $name failed" >&2
    status=1
  fi
}
# Every test that starts a thread: the run worker, the stimulation hand-off,
# the call stack fed from the run thread, commands during a run, breakpoint
# rules decided on the run thread, the controller's own threads.
run app_tests "$build/tests/app/app_tests" \
  --gtest_filter='RunControlTest.*:StimulationRunTest.*:StimulationHandOff.*:HeadlessStimulationTest.*:AnalyserTest.*:CallStackExports.*:RunGuardTest.*:SessionEventsTest.*:BreakpointRulesSession.*'
run core_tests "$build/tests/core/core_tests"
if [ -x "$build/tests/dap/dap_tests" ]; then
  run dap_tests "$build/tests/dap/dap_tests"
  # The protocol client drives the ThreadSanitizer zemo: a report ends it
  # with status 66, which the client test sees.
  if command -v node >/dev/null 2>&1 && [ -d "$root/tests/dap/node_modules" ]; then
    run dap_client env ZEMO="$build/bin/zemo" EXAMPLES_DIR="$root/examples" FIXTURE_DIR="$root/tests/fixtures" \
      node --test "$root/tests/dap/adapter.test.js"
  fi
fi
[ $status -eq 0 ] && echo "== no ThreadSanitizer reports"
exit $status
