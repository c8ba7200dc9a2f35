#!/usr/bin/env bash
# Keying timing benchmark: installs what it needs (Debian's cwdaemon included),
# builds the release, keys "PARIS " 25 times through Keymoxd, through the
# real Keymox under Xvfb and through cwdaemon onto pseudo-terminals under the
# ioctl recorder, times the same intervals with the floor probe, and prints a
# table of per-edge error, drift, Keymoxd's error against the floor and its
# CPU use (also written to bench/results/keying.csv). Options are passed on to keying_bench.py
# (--repeat N, --idle-seconds S).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/bench --target Keymoxd keymox_ioctl_recorder keymox_bench_feeder \
  keymox_keying_floor keymox_bench_road
mkdir -p bench/results
export KEYMOX_BIN_DIR="$PWD/build/bench/bin"
python3 bench/keying_bench.py \
  --feeder "$PWD/build/bench/bench/keymox_bench_feeder" \
  --floor "$PWD/build/bench/bench/keymox_keying_floor" \
  --road "$PWD/build/bench/bench/keymox_bench_road" \
  --recorder "$(find "$PWD/build/bench" -name 'libkeymox_ioctl_recorder.so' | head -n 1)" \
  --csv bench/results/keying.csv "$@"
