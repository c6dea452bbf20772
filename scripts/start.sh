#!/bin/sh
# Installs what is missing, builds, and shows the simulator at work: the core
# runs the bundled benchmark program and reports its speed.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
cd "$root/build"
exec ./bench/core_benchmark --benchmark_min_time=0.5
