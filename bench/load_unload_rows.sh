#!/bin/sh
# The whole-program LOAD and UNLOAD benchmark: ROWS rows of five columns
# (INTEGER, CHAR(20), DECIMAL(12,2), DATE, VARCHAR(40)) loaded by dalvq from
# a delimited file into a logged database of the stand-in (LOAD owns one
# transaction) and unloaded again, against sqlite3 -batch .import and list
# output of the same file; the wall times, their ratios, and dalvq's peak
# resident memory.
# usage: bench/load_unload_rows.sh [BUILD] [ROWS]    (after make build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build}
rows=${2:-1000000}
export QUORVANEDIR="$build/qvdir"
work=$(mktemp -d "${TMPDIR:-/tmp}/load_unload_rows.XXXXXX") || exit 1
. "$root/scripts/qvserver.sh"
trap 'qvs_stop; rm -rf "$work"' EXIT
qvs_start "$build/server/qvserver" "$build/tools/qvreg" "$root/data/registry/default.reg" \
  "$work/s" || { cat "$work/s/qvserver.err" >&2; exit 1; }
cd "$work" || exit 1

# The rows, made before the clock runs.
awk -v n="$rows" 'BEGIN {
  for (i = 0; i < n; i++)
    printf "%d|name %d|%d.%02d|%02d/%02d/20%02d|a note on row %d\n",
      i, i, int(i / 100), i % 100, 1 + i % 12, 1 + i % 28, i % 25, i
}' >rows.unl
cat >make.sql <<'EOF'
create database bench with log;
create table t (id integer, name char(20), amount decimal(12,2), day date, note varchar(40));
EOF
"$build/programs/dalvq" - make.sql 2>/dev/null || { echo "no database" >&2; exit 1; }
echo "load from 'rows.unl' insert into t;" >load.sql
echo "unload to 'out.unl' select * from t;" >unload.sql
printf '%s\n' "create table t (id integer, name char(20), amount decimal(12,2), day date," \
  "note varchar(40));" >sqlite_make.sql

run_dalvq() {
  /usr/bin/time -f "%e %M %U %S" -o "$1.time" "$build/programs/dalvq" bench "$1.sql" \
    >/dev/null 2>"$1.err" || { cat "$1.err" >&2; exit 1; }
}
run_dalvq load
run_dalvq unload
sqlite3 -batch rows.db <sqlite_make.sql
/usr/bin/time -f "%e %M" -o import.time sqlite3 -batch rows.db \
  -cmd ".mode list" -cmd ".separator |" ".import rows.unl t"
/usr/bin/time -f "%e %M" -o list.time sqlite3 -batch rows.db \
  -cmd ".mode list" -cmd ".separator |" -cmd ".output sqlite_out.unl" "select * from t"

report() {
  read -r ours_s ours_kb ours_user ours_sys <"$2.time"
  read -r theirs_s theirs_kb <"$3.time"
  echo "$1, $rows rows:"
  echo "  dalvq + qvserver: ${ours_s} s (dalvq cpu ${ours_user} s user, ${ours_sys} s sys), dalvq peak ${ours_kb} kB"
  echo "  sqlite3 -batch:   ${theirs_s} s, peak ${theirs_kb} kB"
  awk -v a="$ours_s" -v b="$theirs_s" 'BEGIN { if (b > 0) printf "  ratio: %.2f\n", a / b }'
}
report "LOAD (sqlite3 .import)" load import
report "UNLOAD (sqlite3 list output)" unload list
cmp -s rows.unl out.unl || echo "  (the unloaded file differs from the loaded one: it ends each row with a delimiter)"
