#!/usr/bin/env bash
# Installs what is needed (asking for sudo only when a package is missing),
# builds the release and starts Keymox as the user who runs this script, in
# the folder it was called from: that is where Keymox keeps "Keymox.ini".
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/bootstrap.sh"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  # Started through sudo: the packages are in place now; the build, the
  # window, its settings and its runtime folder belong to the operator.
  exec sudo -u "$SUDO_USER" -- bash "$root/scripts/run.sh" "$@"
fi
# A folder of its own, so that this build and the test command's never
# reconfigure each other, whichever ran first.
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKEYMOX_SANITIZE=OFF -DKEYMOX_TESTS=OFF
cmake --build "$root/build/run"
cd "$here"
exec "$root/build/run/bin/Keymox" "$@"
