#!/bin/bash
# The main jobs side by side with the peers users would pick instead: LOAD
# (into a database without log and into a logged one), SELECT of all rows to
# /dev/null, UNLOAD to a file, many small SELECTs and many small INSERTs, by
# dalvq through its own stand-in (started here, without the request log)
# against sqlite3 and, when its binaries are installed, psql with a
# PostgreSQL server started here. Every job runs REPS times, ours and the
# peers' in turn (paired runs); a ratio is the median of the pairs' ratios,
# ours over the peer's. Peak memory: dalvq's per job, the stand-in's per job
# (its peak is reset before each), psql's for the SELECT.
# usage: bench/side_by_side.sh [BUILD] [ROWS] [REPS]   (make bench: the same)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build}
rows=${2:-1000000}
reps=${3:-3}
small=10000
export QUORVANEDIR="$build/qvdir"
for f in programs/dalvq server/qvserver tools/qvreg; do
  [ -x "$build/$f" ] || { echo "side_by_side: $build/$f is missing (make build)" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "side_by_side: sqlite3 is missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side.XXXXXX") || exit 1
pgdir=
. "$root/scripts/qvserver.sh"
cleanup() {
  qvs_stop
  [ -n "$pgdir" ] && pg_as "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1
  [ -n "$pgdir" ] && rm -rf "$pgdir"
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in, on its own registry store, without the request log.
QVS_NOLOG=1 qvs_start "$build/server/qvserver" "$build/tools/qvreg" "$root/data/registry/default.reg" \
  "$work/s" || { cat "$work/s/qvserver.err" >&2; exit 1; }
cd "$work" || exit 1

# PostgreSQL refuses root: as root it runs as an unprivileged account.
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
pg_user=
pg_as() { if [ -n "$pg_user" ]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi; }
pg_skip=
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ] || ! command -v psql >/dev/null; then
  pg_skip="the PostgreSQL server binaries are not installed"
elif [ "$(id -u)" = 0 ]; then
  for u in postgres nobody; do id "$u" >/dev/null 2>&1 && { pg_user=$u; break; }; done
  [ -z "$pg_user" ] && pg_skip="running as root and no unprivileged account exists"
fi
if [ -z "$pg_skip" ]; then
  pgdir=$(mktemp -d /tmp/side_by_side_pg.XXXXXX) && chmod 755 "$pgdir"
  [ -n "$pg_user" ] && chown "$pg_user" "$pgdir"
  pg_port=$((50000 + $$ % 10000))
  if pg_as "$pgbin/initdb" -A trust -U bench -D "$pgdir/data" >"$work/pg.log" 2>&1 &&
    pg_as "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w \
      -o "-c listen_addresses='' -c unix_socket_directories='$pgdir' -p $pg_port" start \
      >>"$work/pg.log" 2>&1; then
    psql_cmd=(psql -X -q -h "$pgdir" -p "$pg_port" -U bench -d postgres)
  else
    pg_skip="the PostgreSQL server did not start (see its log)"
    cat "$work/pg.log" >&2
  fi
fi
[ -n "$pg_skip" ] && echo "psql: skipped: $pg_skip"

# The rows: ROWS of five columns, as a delimited file every program loads.
awk -v n="$rows" 'BEGIN {
  for (i = 0; i < n; i++)
    printf "%d|name %d|%d.%02d|%02d/%02d/20%02d|a note on row %d\n",
      i, i, int(i / 100), i % 100, 1 + i % 12, 1 + i % 28, i % 25, i
}' >rows.unl
table="create table t (id integer, name char(20), amount decimal(12,2), day date, note varchar(40))"
cat >make.sql <<EOF
create database nolog;
$table;
create database logged with log;
$table;
create table s (id integer, name char(20));
create table u (id integer, name char(20));
EOF
awk 'BEGIN { for (i = 0; i < 10; i++) printf "%d|name %d\n", i, i }' >small.unl
echo "load from 'small.unl' insert into s;" >>make.sql
"$build/programs/dalvq" - make.sql >/dev/null 2>make.err || { cat make.err >&2; exit 1; }
awk -v n="$small" 'BEGIN { for (i = 0; i < n; i++) print "select * from s where id = 5;" }' >small_select.sql
awk -v n="$small" 'BEGIN { for (i = 0; i < n; i++) printf "insert into u values (%d, \"name %d\");\n", i, i }' \
  >small_insert.sql
sed "s/\"/'/g" small_insert.sql >small_insert_pg.sql
echo "load from 'rows.unl' insert into t;" >load.sql
echo "select * from t;" >select.sql
echo "unload to 'out.unl' select * from t;" >unload.sql
echo "delete from t;" >empty_t.sql
echo "delete from u;" >empty_u.sql

sqlite3 -batch rows.db "$table; create table s (id integer, name char(20));
  create table u (id integer, name char(20));" || exit 1
sqlite3 -batch rows.db -cmd ".mode list" -cmd ".separator |" ".import small.unl s" || exit 1
if [ -z "$pg_skip" ]; then
  "${psql_cmd[@]}" -c "$table" -c "create table s (id integer, name char(20))" \
    -c "create table u (id integer, name char(20))" -c "\\copy s from 'small.unl' with (delimiter '|')" \
    >/dev/null || exit 1
fi

# timed LABEL COMMAND...: appends "seconds peak_kB" of one run to LABEL.times.
timed() {
  label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$label.one" "$@" >/dev/null 2>"$label.err" ||
    { echo "side_by_side: $label failed:" >&2; cat "$label.err" >&2; exit 1; }
  cat "$label.one" >>"$label.times"
}
# The stand-in's peak resident memory since the last reset, in kB.
server_peak_reset() { echo 5 >"/proc/$QVS_PID/clear_refs" 2>/dev/null; }
server_peak() { awk '/^VmHWM/ { print $2 }' "/proc/$QVS_PID/status"; }
dalvq=$build/programs/dalvq

for r in $(seq 1 "$reps"); do
  echo "run $r of $reps" >&2
  for db in nolog logged; do
    "$dalvq" "$db" empty_t.sql >/dev/null 2>&1
    server_peak_reset
    timed "load_$db" "$dalvq" "$db" load.sql
    server_peak >>"load_$db.server"
  done
  sqlite3 -batch rows.db "delete from t" && timed load_sqlite sqlite3 -batch rows.db \
    -cmd ".mode list" -cmd ".separator |" ".import rows.unl t"
  if [ -z "$pg_skip" ]; then
    "${psql_cmd[@]}" -c "truncate t" >/dev/null &&
      timed load_psql "${psql_cmd[@]}" -c "\\copy t from 'rows.unl' with (delimiter '|')"
  fi

  server_peak_reset
  timed select_dalvq "$dalvq" logged select.sql
  server_peak >>select_dalvq.server
  timed select_sqlite sqlite3 -batch -list rows.db "select * from t"
  [ -z "$pg_skip" ] && timed select_psql "${psql_cmd[@]}" -A -t -c "select * from t"

  server_peak_reset
  timed unload_dalvq "$dalvq" logged unload.sql
  server_peak >>unload_dalvq.server
  timed unload_sqlite sqlite3 -batch rows.db -cmd ".mode list" -cmd ".separator |" \
    -cmd ".output sqlite_out.unl" "select * from t"
  [ -z "$pg_skip" ] && timed unload_psql "${psql_cmd[@]}" -c "\\copy (select * from t) to 'pg_out.unl' with (delimiter '|')"

  timed small_select_dalvq "$dalvq" logged small_select.sql
  timed small_select_sqlite sqlite3 -batch rows.db ".read small_select.sql"
  [ -z "$pg_skip" ] && timed small_select_psql "${psql_cmd[@]}" -f small_select.sql

  "$dalvq" logged empty_u.sql >/dev/null 2>&1
  timed small_insert_dalvq "$dalvq" logged small_insert.sql
  sqlite3 -batch rows.db "delete from u" && timed small_insert_sqlite sqlite3 -batch rows.db ".read small_insert_pg.sql"
  if [ -z "$pg_skip" ]; then
    "${psql_cmd[@]}" -c "truncate u" >/dev/null && timed small_insert_psql "${psql_cmd[@]}" -f small_insert_pg.sql
  fi
done

# median FILE COLUMN
median() { awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# ratio OURS PEER: the median of the paired runs' ratios.
ratio() {
  [ -f "$2.times" ] || { echo "-"; return; }
  paste -d ' ' "$1.times" "$2.times" | awk '{ printf "%.3f\n", ($3 > 0 ? $1 / $3 : 0) }' |
    sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
      printf "%.2fx\n", m }'
}
secs() { [ -f "$1.times" ] && median "$1.times" 1 || echo "-"; }

echo
echo "$(date -u +%Y-%m-%d), $rows rows of five columns, $small small statements, $reps paired runs;"
echo "times are medians in seconds; a ratio is ours over the peer's (median of the pairs)."
printf '%-34s %9s %9s %9s %10s %10s  %s\n' job dalvq sqlite3 psql "x sqlite3" "x psql" goal
row() {
  printf '%-34s %9s %9s %9s %10s %10s  %s\n' "$1" "$(secs "$2")" "$(secs "$3")" "$(secs "$4")" \
    "$(ratio "$2" "$3")" "$(ratio "$2" "$4")" "$5"
}
row "LOAD, database without log" load_nolog load_sqlite load_psql "<= 1.5x psql \\copy"
row "LOAD, logged database" load_logged load_sqlite load_psql "<= 1.5x psql \\copy"
row "SELECT * to /dev/null" select_dalvq select_sqlite select_psql "<= 1.5x sqlite3, <= 1.0x psql -A -t"
row "UNLOAD to a file" unload_dalvq unload_sqlite unload_psql "<= 1.2x sqlite3"
row "$small single-row SELECTs" small_select_dalvq small_select_sqlite small_select_psql "<= 1.5x psql"
row "$small single-row INSERTs, logged" small_insert_dalvq small_insert_sqlite small_insert_psql "<= 1.0x psql"
echo
echo "peak memory (kB, the largest of the runs); goal at 4M rows: dalvq <= 8192, stand-in <= 16384"
peak() { [ -f "$1" ] && sort -g "$1" | tail -n 1 || echo "-"; }
printf '%-34s %12s %12s %12s\n' job dalvq stand-in peer
for j in load_nolog load_logged select unload; do
  case $j in load_*) ours=$j peer=load_psql ;; *) ours=${j}_dalvq peer=${j}_psql ;; esac
  server=$ours.server
  printf '%-34s %12s %12s %12s\n' "$j" "$(awk '{ print $2 }' "$ours.times" | sort -g | tail -n 1)" \
    "$(peak "$server")" "$([ -f "$peer.times" ] && awk '{ print $2 }' "$peer.times" | sort -g | tail -n 1 || echo -)"
done
