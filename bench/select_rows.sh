#!/bin/sh
# The whole-program SELECT benchmark: ROWS rows of five columns (INTEGER,
# CHAR(20), DECIMAL(12,2), DATE, VARCHAR(40)) selected by dalvq from the
# stand-in to /dev/null, against sqlite3 -batch in list mode on the same
# rows; the wall times, their ratio, and the peak resident memory of dalvq.
# The five columns take 100 display columns, so they come in the name/value
# layout; the first four (side by side) are measured too.
# usage: bench/select_rows.sh [BUILD] [ROWS]    (after make build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build}
rows=${2:-1000000}
export QUORVANEDIR="$build/qvdir"
work=$(mktemp -d "${TMPDIR:-/tmp}/select_rows.XXXXXX") || exit 1
. "$root/scripts/qvserver.sh"
trap 'qvs_stop; rm -rf "$work"' EXIT
qvs_start "$build/server/qvserver" "$build/tools/qvreg" "$root/data/registry/default.reg" \
  "$work/s" || { cat "$work/s/qvserver.err" >&2; exit 1; }
cd "$work" || exit 1
echo "create database bench with log;" >make.sql
"$build/programs/dalvq" - make.sql 2>/dev/null || { echo "no database" >&2; exit 1; }
"$build/bench/bench_load_rows" bench "$rows" || exit 1
# The same rows in SQLite, made before the clock runs.
sqlite3 -batch rows.db "create table t (id integer, name char(20), amount decimal(12,2),
  day date, note varchar(40));
  with recursive c(i) as (select 0 union all select i + 1 from c where i < $rows - 1)
  insert into t select i, 'name ' || i, i / 100.0, printf('%02d/%02d/20%02d', 1 + i % 12,
    1 + i % 28, i % 25), 'a note on row ' || i from c;"

# One run of each program: the wall time, its ratio and dalvq's peak.
measure() {
  label=$1 columns=$2
  echo "select $columns from t;" >select.sql
  /usr/bin/time -f "%e %M %U %S" -o dalvq.time "$build/programs/dalvq" bench select.sql \
    >/dev/null 2>dalvq.err || { cat dalvq.err >&2; exit 1; }
  /usr/bin/time -f "%e %M" -o sqlite.time sqlite3 -batch -list rows.db \
    "select $columns from t" >/dev/null
  read -r dalvq_s dalvq_kb dalvq_user dalvq_sys <dalvq.time
  read -r sqlite_s sqlite_kb <sqlite.time
  echo "$label, $rows rows:"
  echo "  dalvq + qvserver: ${dalvq_s} s (dalvq cpu ${dalvq_user} s user, ${dalvq_sys} s sys), dalvq peak ${dalvq_kb} kB"
  echo "  sqlite3 -batch:   ${sqlite_s} s, peak ${sqlite_kb} kB"
  awk -v a="$dalvq_s" -v b="$sqlite_s" 'BEGIN { if (b > 0) printf "  ratio: %.2f\n", a / b }'
}
measure "five columns (name/value)" "id, name, amount, day, note"
measure "four columns (side by side)" "id, name, amount, day"
