#!/usr/bin/env bash
# Send-window editor benchmark: builds the release and pastes texts of 10 KB,
# 100 KB and 1 MB (or of the sizes given, in characters) into the editor
# model and into the editor widget on the offscreen platform, and prints a
# table of paste time, memory per character and the time of one keystroke
# and of one send-thread fetch at the end of the text (also written to
# bench/results/editor_paste.csv).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/bench --target keymox_bench_editor_paste
mkdir -p bench/results
QT_QPA_PLATFORM=offscreen build/bench/bench/keymox_bench_editor_paste \
  --csv bench/results/editor_paste.csv "$@"
