#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, every finding an error) over our own
# translation units, in parallel, with the compile commands of the build folder
# given as the first argument (default build/release). JOBS caps the parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
root="$(pwd)"
# g++ compiles the project; clang's own compiler warnings are not ours to act on.
run-clang-tidy -quiet -p "$build" -j "${JOBS:-$(nproc)}" -extra-arg=-Wno-everything \
  "^$root/(platform|Utils|inpout|TBL_files|ports|server|controls|keyboard|harness|tests|bench)/.*\.(c|cpp)$" \
  > "$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E 'error:|warning:' | sort -u ||
    cat "$build/clang-tidy.log"
  echo "lint: clang-tidy found the problems above (full log: $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clean"
