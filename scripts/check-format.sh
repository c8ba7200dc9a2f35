#!/usr/bin/env bash
# Fails, naming each place, when a tracked C or C++ source differs from what
# clang-format makes of it (.clang-format). `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 16 clang-format --dry-run -Werror || {
  echo "format: the places above differ from .clang-format; run clang-format -i on those files" >&2
  exit 1
}
echo "format: clean"
