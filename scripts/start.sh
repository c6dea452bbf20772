#!/bin/sh
# Installs what is missing, builds, and opens the debugger window on the
# bundled example. The example is copied to build/example once, so its
# workspace (breakpoints, windows) is kept there between starts.
# Without a display it says so and runs the batch mode on the example: it
# stops at a breakpoint, shows where, prints a variable and the registers and
# lets the program talk on its simulated serial port.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
zemo="$root/build/bin/zemo"
plugin="$root/build/bin/libctrlcore.so"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    work="$root/build/example"
    mkdir -p "$work"
    for f in blink.omf blink.c blink.cdb blink.ihx; do
        [ -e "$work/$f" ] || cp -p "$root/examples/$f" "$work/"
    done
    cd "$work"
    exec "$zemo" --processor "$plugin" blink.omf
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): running the batch demo instead."
echo "On a desktop, this script opens the debugger window on the same example."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -p "$root/examples/blink.omf" "$root/examples/blink.c" "$root/examples/blink.cdb" "$work/"
cd "$work"
"$zemo" --batch blink.omf --serial --processor "$plugin" </dev/null \
    -c "b.s 0xB2 C C" -c run -c where -c "print next_slot" -c regs \
    -c "b.c put_char" -c "run 400000" -c cycles
