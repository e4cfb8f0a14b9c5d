#!/bin/sh
# Checks of the build itself, run against a built tree.
# usage: build_check.sh reconfigure SOURCE_DIR BUILD_DIR
#   configuring again relinks nothing (the shared library's version script
#   is written only when it changes).
# usage: build_check.sh run SOURCE_DIR BUILD_DIR
#   "make run" builds only what it opens: no test and no benchmark.
set -u
what=$1 src=$2 build=$3
fail() {
  echo "$*" >&2
  exit 1
}
case $what in
  reconfigure)
    lib=$(ls "$build"/lib*/libqvrn.so "$build"/lib*/*/libqvrn.so 2>/dev/null | head -1)
    [ -n "$lib" ] || fail "libqvrn.so is not built under $build"
    before=$(stat -c %Y:%Z "$lib")
    cmake -S "$src" -B "$build" >/dev/null || fail "cmake failed"
    cmake --build "$build" --target qvrn >/dev/null || fail "building qvrn failed"
    [ "$(stat -c %Y:%Z "$lib")" = "$before" ] || fail "configuring again relinked $lib"
    ;;
  run)
    line=$(make -s -n -C "$src" run BUILD="$build" JOBS=1 | grep 'cmake --build') ||
      fail "make run builds nothing"
    targets=$(echo "$line" | sed -n 's/.*--target //p')
    [ -n "$targets" ] || targets=all
    built=$(ninja -C "$build" -t commands $targets) || fail "ninja cannot list $targets"
    extra=$(echo "$built" | grep -oE '[^ ]*(_tests|_bench)( |$)' | sort -u)
    [ -z "$extra" ] || fail "make run builds $(echo $extra)"
    echo "$built" | grep -q -- '-o programs/dalvq ' || fail "make run does not build dalvq"
    ;;
  *)
    fail "unknown check $what"
    ;;
esac
exit 0
