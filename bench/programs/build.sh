#!/bin/sh
# Rebuilds the benchmark programs (needs sdas8051 and sdld from Debian's sdcc).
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
