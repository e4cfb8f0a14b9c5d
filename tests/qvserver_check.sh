#!/bin/sh
# The program qvserver as the whole-program tests and "make run" start it:
# through the shell helper on a private registry store and a fresh data
# directory, with a schema script, in the background, and refusing entries of
# another kind.
# usage: qvserver_check.sh SOURCE_DIR QVSERVER QVREG QVS_LOAD SEED
set -u
src=$1 qvserver=$2 qvreg=$3 qvs_load=$4 seed=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/qvserver_check.XXXXXX") || exit 1
. "$src/scripts/qvserver.sh"
cleanup() {
  qvs_stop
  [ -n "${bg_pid:-}" ] && kill "$bg_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  [ -f "$work/s/qvserver.err" ] && cat "$work/s/qvserver.err" >&2
  exit 1
}

# Started by the helper: the entry carries the port it listens on.
qvs_start "$qvserver" "$qvreg" "$seed" "$work/s" || fail "qvs_start failed"
[ "$("$qvreg" get "$QVS_HOSTS\\qvlocal" SERVICE)" = "$QVS_PORT" ] || fail "the entry has no port"
[ -S "$work/s/pipes/qvlocal" ] || fail "no pipe qvlocal"
cat >"$work/schema.sql" <<'SQL'
-- a schema: two databases; the last one stays current
create database 'demo' with log;
create database other;  { a comment; with a semicolon }
SQL
qvs_load "$qvs_load" "$work/schema.sql" || fail "the schema did not load"
[ -f "$work/s/data/demo.dbs/qvdb.info" ] && [ -d "$work/s/data/other.dbs" ] || fail "no databases"
grep -q "^1 2 create database 'demo' with log$" "$work/s/requests.log" || fail "not in the log"
echo "drop database demo;" >"$work/bad.sql"
echo "database nosuch" >>"$work/bad.sql"
qvs_load "$qvs_load" "$work/bad.sql" 2>"$work/load.err" && fail "a missing database loaded"
grep -q "database nosuch: -329" "$work/load.err" || fail "no -329: $(cat "$work/load.err")"
[ ! -e "$work/s/data/demo.dbs" ] || fail "demo was not dropped"
qvs_stop || fail "the server did not stop cleanly"

# Entries of another kind: the server does not start.
qvs_start "$qvserver" "$qvreg" "$seed" "$work/k" --kind file && fail "started on ze entries"
grep -q "is of the full kind" "$work/k/qvserver.err" || fail "no message: $(cat "$work/k/qvserver.err")"

# In the background: it prints its ready line and its process, and stops on
# SIGTERM.
"$qvserver" --data "$work/bg" --listen qvlocal_pipe >"$work/bg.out" 2>&1 ||
  fail "the background start failed: $(cat "$work/bg.out")"
grep -q "^qvserver ready$" "$work/bg.out" || fail "no ready line: $(cat "$work/bg.out")"
bg_pid=$(sed -n 's/^qvserver runs as process \([0-9]*\);.*/\1/p' "$work/bg.out")
[ -n "$bg_pid" ] && kill -0 "$bg_pid" || fail "no process"
kill "$bg_pid"
tries=0
while kill -0 "$bg_pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "the background server does not stop"
  sleep 0.1
done
bg_pid=
exit 0
