#!/usr/bin/env bash
# Installs what is needed, builds the release and starts Keymox.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYMOX_TESTS=OFF
cmake --build build/release
if [ -x build/release/bin/Keymox ]; then
  exec build/release/bin/Keymox "$@"
fi
exec build/release/bin/Keymoxd "$@"
