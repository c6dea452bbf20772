#!/bin/sh
# Installs what building and testing need on Debian 12, as root or through
# sudo, and the npm packages of the editor-protocol tests into tests/dap.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
nlohmann-json3-dev lcov valgrind clang-format-14"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node.js may come from elsewhere with its own npm; Debian's packages only
# when the commands are not there.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
# The Debug Adapter Protocol test client, at the versions of the committed
# lock file; again whenever the lock file is newer than the installed tree.
dap="$root/tests/dap"
if [ ! -f "$dap/node_modules/.package-lock.json" ] || [ "$dap/package-lock.json" -nt "$dap/node_modules/.package-lock.json" ]; then
    (cd "$dap" && npm ci --no-audit --no-fund --loglevel=error)
fi
