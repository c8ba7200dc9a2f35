#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test through CTest, then builds
# optimised without sanitizers (where races are not slowed into hiding), runs
# every test once more and lints that build's translation units.
# Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/check-format.sh

# Every option each build relies on is set here, so that a folder configured
# otherwise before (by hand, or an older script) is put right.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYMOX_SANITIZE=ON \
  -DKEYMOX_TESTS=ON
cmake --build build/asan
(
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd build/asan
  ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEYMOX_SANITIZE=OFF \
  -DKEYMOX_TESTS=ON
cmake --build build/release
(
  cd build/release
  ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
)
bash scripts/lint.sh build/release
