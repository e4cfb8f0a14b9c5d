#!/bin/sh
# Runs the tests of a build with a private, empty temporary folder (TMPDIR)
# and fails when a test leaves anything in it.
# usage: ctest_clean.sh BUILD_DIR JOBS
build=$1
jobs=$2
tmp="$(cd "$build" && pwd)/test-tmp"
rm -rf "$tmp" && mkdir "$tmp" || exit 1
TMPDIR="$tmp" ctest --test-dir "$build" --output-on-failure -j "$jobs"
status=$?
left=$(ls -A "$tmp")
if [ -n "$left" ]; then
  echo "tests left behind in $tmp:" $left >&2
  exit 1
fi
rmdir "$tmp"
exit $status
