#!/bin/sh
# Whole-process speed of the batch mode with a printing program: serialtick
# (a line through the serial port every simulated millisecond) for a fixed
# number of instructions, its output to a pipe with --serial, and the same run
# without --serial; also the write calls the output took, where strace is there.
#   bench/batch_serial.sh [BUILD_DIR] [INSTRUCTIONS]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-40000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/bench/programs/serialtick.ihx" "$work/"
run() {
    (cd "$work" && HOME="$work" XDG_CONFIG_HOME= "$build/bin/zemo" --batch serialtick.ihx \
        --processor "$build/bin/libctrlcore.so" "$@" -c "run $count" -c cycles) | cat >"$work/out.txt"
}
start=$(date +%s.%N)
run --serial
middle=$(date +%s.%N)
bytes=$(($(wc -c <"$work/out.txt")))
printed=$(grep -c '^tick ' "$work/out.txt" || true)
run
end=$(date +%s.%N)
awk -v s="$start" -v m="$middle" -v e="$end" -v b="$bytes" -v l="$printed" -v n="$count" 'BEGIN {
    printf "instructions %d\nwith --serial    %.3f s, %d bytes, %d lines to a pipe\nwithout --serial %.3f s\n",
           n, m - s, b, l, e - m }'
if command -v strace >/dev/null 2>&1; then
    (cd "$work" && HOME="$work" strace -f -c -e trace=write "$build/bin/zemo" --batch serialtick.ihx \
        --processor "$build/bin/libctrlcore.so" --serial -c "run $count" 2>"$work/strace.txt" | cat >/dev/null)
    awk '$NF == "write" { print "write calls     ", $4 }' "$work/strace.txt"
fi
