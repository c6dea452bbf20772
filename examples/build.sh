#!/bin/sh
# Rebuilds the example with SDCC (Debian package sdcc). The outputs are
# committed, so nothing here is needed to run the example.
set -e
cd "$(dirname "$0")"
sdcc -mmcs51 --debug blink.c
# Keep the files the debugger reads and the listings that document them.
rm -f blink.adb blink.asm blink.lk blink.lst blink.mem blink.rel blink.sym
