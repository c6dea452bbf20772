#!/bin/sh
# Rebuilds the benchmark programs (needs sdas8051, sdld and sdcc from Debian's sdcc).
set -e
cd "$(dirname "$0")"
for src in *.asm; do
    name=${src%.asm}
    sdas8051 -los "$name.rel" "$src"
    sdld -i "$name.ihx" "$name.rel"
    rm -f "$name.rel" "$name.sym" "$name.lst"
done
# The debug adapter's benchmark program, from C with its debug files.
sdcc -mmcs51 --debug table.c
rm -f table.adb table.asm table.lk table.lst table.map table.mem table.rel table.rst table.sym
# The campaign's programs (bench/campaign.sh), built in a scratch folder: each
# ends in a jump to itself at _bench_end, whose address goes into NAME.stop.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in crc alu timerirq addloop; do
    sdcc -mmcs51 -o "$scratch/" "$name.c"
    cp "$scratch/$name.ihx" .
    awk 'NF >= 3 && $3 == "_bench_end" { print "0x" substr($2, length($2) - 3); exit }' \
        "$scratch/$name.map" >"$name.stop"
    test -s "$name.stop" || { echo "no _bench_end in $name.map" >&2; exit 1; }
done
