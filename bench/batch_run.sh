#!/bin/sh
# Whole-process speed of the batch mode: a run to a breakpoint about a hundred
# million instructions away, against the bare Execute loop on the same program.
#   bench/batch_run.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$root/bench/programs/longmixed.ihx
direct=$("$build/bench/core_benchmark" --benchmark_filter=BM_LongMixed --benchmark_format=csv 2>/dev/null | tail -1)
instructions=$(echo "$direct" | awk -F, '{print $(NF-1)}')
direct_rate=$(echo "$direct" | awk -F, '{print $NF}')
work=$(mktemp -d)
cp "$program" "$work/"
start=$(date +%s.%N)
(cd "$work" && "$build/bin/zemo" --batch longmixed.ihx --processor "$build/bin/libctrlcore.so" \
    -c "b.s 0x8C C C" -c run) >"$work/out.txt"
end=$(date +%s.%N)
rm -rf "$work"
awk -v n="$instructions" -v s="$start" -v e="$end" -v d="$direct_rate" 'BEGIN {
    rate = n / (e - s);
    printf "instructions %.0f\nbatch run    %.3f s, %.1f M instructions/s\nExecute loop %.1f M instructions/s\nratio        %.0f%%\n",
           n, e - s, rate / 1e6, d / 1e6, 100 * rate / d }'
