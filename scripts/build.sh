#!/bin/sh
# Configures and builds one tree: scripts/build.sh DIR [cmake options...]
set -e
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)"
