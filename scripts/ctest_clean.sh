#!/bin/sh
# Runs the tests of a build with a private, empty temporary folder (TMPDIR)
# and fails when a test leaves anything in it. The folder lies in the
# system's temporary folder, open to the other users some tests run as.
# usage: ctest_clean.sh BUILD_DIR JOBS
build=$1
jobs=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/dalvq-tests.XXXXXX") || exit 1
chmod 755 "$tmp"
TMPDIR="$tmp" ctest --test-dir "$build" --output-on-failure -j "$jobs"
status=$?
left=$(ls -A "$tmp")
if [ -n "$left" ]; then
  echo "tests left behind in $tmp:" $left >&2
  exit 1
fi
rmdir "$tmp"
exit $status
