#!/bin/sh
# Host instructions per simulated instruction of the batch mode's run loop,
# from callgrind (Debian's valgrind): the run of one benchmark program is
# collected from the run loop's entry to its end, so loading and start-up do
# not count.
#   bench/callgrind.sh [BUILD_DIR] [PROGRAM] [LIMIT]
# PROGRAM is one of bench/programs (crc, alu, timerirq, addloop; crc when not
# given). With LIMIT the run is `run LIMIT` (the instruction-limit path of the
# run loop) in place of a run to the program's end.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
name=${2:-crc}
limit=$3
command -v valgrind >/dev/null || { echo "valgrind not found: apt-get install valgrind" >&2; exit 1; }
ihx=$root/bench/programs/$name.ihx
stop=$(cat "$root/bench/programs/$name.stop")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$limit" ]; then
    set -- -c "run $limit"
else
    set -- -c "b.s $stop C C" -c run
fi
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/profile" --collect-atstart=no \
    --toggle-collect='RunWorker(*' "$build/bin/zemo" --batch "$ihx" --processor "$build/bin/libctrlcore.so" \
    "$@" >"$work/out" 2>"$work/err") || { cat "$work/err" >&2; exit 1; }
echo "$name: $(tail -1 "$work/out")"
python3 "$root/bench/callgrind_steps.py" "$work/profile"
