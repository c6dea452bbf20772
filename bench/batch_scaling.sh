#!/bin/sh
# Whole-process costs of the batch mode that must grow no faster than their
# input: opening a workspace of many breakpoint keys, reading a settings file
# with a long processor list, and passing a stimulation point on a hot
# address a million times, without a stimulation file and with one.
#   bench/batch_scaling.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
zemo=$build/bin/zemo
plugin=$build/bin/libctrlcore.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/blink.omf" "$work/"

seconds() {
  start=$(date +%s.%N)
  (cd "$work" && HOME="$work" XDG_CONFIG_HOME= "$zemo" --batch "$@") >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f s", e - s }'
}

for n in 10000 200000; do
  awk -v n="$n" 'BEGIN { print "[Project]\nName=blink.omf\nMainWnd=M"
    for (k = 0; k < n; ++k) printf "Breakpoint%d=b.s 0x%X C C\n", k, k % 65536 }' >"$work/blink.wsp"
  echo "workspace with $n breakpoint keys: $(seconds blink.wsp -c quit)"
done
rm -f "$work/blink.wsp"

awk -v lib="$plugin" 'BEGIN { print "[Processors]"; print "Proc0=" lib
  for (k = 1; k < 3000; ++k) printf "Proc%d=/opt/none/lib%d.so\n", k, k }' >"$work/zemo.ini"
echo "settings file with 3000 processor entries: $(seconds blink.omf -c quit)"
rm -f "$work/zemo.ini"

echo "stm 0xB4, run 1000000, no stimulation file: $(seconds blink.omf --processor "$plugin" -c "stm 0xB4" -c "run 1000000")"
printf 'e.d 0x7F 0x00\n' >"$work/s.stm"
echo "stm 0xB4, run 1000000, a stimulation file: $(seconds blink.omf --processor "$plugin" -c "stimulate s.stm" -c "stm 0xB4" -c "run 1000000")"
echo "run 1000000 without a stimulation point: $(seconds blink.omf --processor "$plugin" -c "run 1000000")"
