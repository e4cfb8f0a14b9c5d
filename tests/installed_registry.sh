#!/bin/sh
# Installs the registry (the install step of data/, component "registry") into
# a private prefix and runs the tool against it as another user of the tool: with root
# rights as nobody, a member of the group the installed id table is given to;
# without, as this user with the main hive read-only. The first start writes
# the account's id into the id table and leaves the main hive alone.
# usage: installed_registry.sh BUILD_DIR DATADIR DALVQ QVREG QUORVANEDIR SEED
set -u
build=$1 datadir=$2 dalvq=$3 qvreg=$4 qvdir=$5 seed=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/qvinstall.XXXXXX") || exit 1
store="$work/usr/$datadir/quorvane/registry"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}

cmake -DCMAKE_INSTALL_PREFIX="$work/usr" -DCMAKE_INSTALL_COMPONENT=registry \
  -P "$build/data/cmake_install.cmake" >"$work/install.log" 2>&1 ||
  fail "install failed: $(cat "$work/install.log")"
rights() { stat -c %a "$store/$1"; }
[ "$(rights local/HKLM.reg)" = 644 ] || fail "main hive: $(rights local/HKLM.reg)"
[ "$(rights local/shared)" = 2775 ] || fail "id table folder: $(rights local/shared)"
[ "$(rights local/shared/HKLM.reg)" = 664 ] || fail "id table: $(rights local/shared/HKLM.reg)"
[ "$(rights local/accounts)" = 700 ] || fail "logon hashes folder: $(rights local/accounts)"
QVREG_ROOT="$store" "$qvreg" export >"$work/export" || fail "cannot export the installed store"
cmp -s "$work/export" "$seed" || fail "the installed store is not the seed: $(diff "$seed" "$work/export")"
cp "$store/local/HKLM.reg" "$work/main.before"

as_other=""
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || exit 77
  chmod 755 "$work"
  chgrp 65534 "$store/local/shared" "$store/local/shared/HKLM.reg"
  as_other="setpriv --reuid=65534 --regid=65534 --clear-groups"
  # nobody must reach the tool, its tree and the store
  $as_other sh -c 'test -x "$1" && test -r "$2/msg" && test -x "$3"' - "$dalvq" "$qvdir" \
    "$store/local/shared" || exit 77
else
  chmod a-w "$store/local/HKLM.reg" "$store/local"
fi
run() {
  $as_other env QUORVANEDIR="$qvdir" QVREG_ROOT="$store" ZEZEVEVEZIZIVO=qvlocal "$@"
}
out=$(run "$dalvq" -V 2>&1) || fail "dalvq -V failed: $out"
[ "$out" = "Dalvoq Version 7.30.TC2  " ] || fail "dalvq -V printed: $out"
out=$(run "$dalvq" -V 2>&1) || fail "second dalvq -V failed: $out"
cmp -s "$work/main.before" "$store/local/HKLM.reg" || fail "the main hive changed"
grep -q '^"UID101"=' "$store/local/shared/HKLM.reg" || fail "no id: $(cat "$store/local/shared/HKLM.reg")"
grep -q '^"UID102"=' "$store/local/shared/HKLM.reg" && fail "a second id was handed out"
out=$(run "$qvreg" set 'HKLM\Software\Quorvane\X' A sz 1 2>&1) && fail "another user changed HKLM"
[ "$out" = "qvreg: set: access denied (code 5)" ] || fail "qvreg set said: $out"
exit 0
