#!/bin/sh
# Whole-process speed of the batch mode's command loop: a script of 10,000
# print lines on the example program, after a run to a breakpoint.
#   bench/batch_print.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/blink.omf" "$work/"
{
    echo "b.s 0xB2 C C"
    echo "run"
    i=0
    while [ $i -lt 2500 ]; do
        echo "print ticks"
        echo "print history[1].tick + next_slot"
        echo "print/d TMOD"
        echo "print/b P1"
        i=$((i + 1))
    done
} >"$work/script.txt"
start=$(date +%s.%N)
(cd "$work" && HOME="$work" XDG_CONFIG_HOME= "$build/bin/zemo" --batch blink.omf \
    --processor "$build/bin/libctrlcore.so" -x script.txt) >"$work/out.txt"
end=$(date +%s.%N)
lines=$(grep -c ' = ' "$work/out.txt")
awk -v n="$lines" -v s="$start" -v e="$end" 'BEGIN {
    printf "print lines  %d\nwhole run    %.3f s, %.1f us per line\n", n, e - s, 1e6 * (e - s) / n }'
