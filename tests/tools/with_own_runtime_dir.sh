#!/bin/sh
# Runs a test program with a runtime folder of its own (XDG_RUNTIME_DIR), so a
# test never sees or leaves named objects in the user's live one; the folder
# goes when the program ends.
dir=$(mktemp -d "${TMPDIR:-/tmp}/keymox-test-run-XXXXXX") || exit 1
XDG_RUNTIME_DIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
