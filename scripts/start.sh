#!/bin/sh
# Installs what is missing, builds, and starts the debugger on the bundled
# example. Until the desktop window lands, this is the batch mode: it runs the
# example until its first call of put_char, shows where it stopped, then runs
# on with its serial output on the terminal.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/blink.omf" "$root/examples/blink.c" "$work/"
cd "$work"
"$root/build/bin/zemo" --batch blink.omf --serial </dev/null \
    -c "b.s 0xB2 C C" -c run -c where -c "print next_slot" -c regs \
    -c "b.c put_char" -c "run 400000" -c cycles
