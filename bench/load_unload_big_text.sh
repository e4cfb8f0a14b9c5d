#!/bin/sh
# The whole-program round trip of one large TEXT value: MB megabytes (default
# 48) loaded by dalvq with DBBLOBBUF=1 through its spill file into the
# stand-in and unloaded again; the wall times, dalvq's peak resident memory,
# and whether the file came back byte for byte.
# usage: bench/load_unload_big_text.sh [BUILD] [MB]    (after make build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build}
lines=$(( ${2:-48} * 1000000 / 24 ))
export QUORVANEDIR="$build/qvdir"
work=$(mktemp -d "${TMPDIR:-/tmp}/load_unload_big_text.XXXXXX") || exit 1
. "$root/scripts/qvserver.sh"
trap 'qvs_stop; rm -rf "$work"' EXIT
qvs_start "$build/server/qvserver" "$build/tools/qvreg" "$root/data/registry/default.reg" \
  "$work/s" || { cat "$work/s/qvserver.err" >&2; exit 1; }
cd "$work" || exit 1
mkdir spill || exit 1
export DBTEMP="$work/spill" DBBLOBBUF=1
{
  printf '1|'
  yes 'a line of the text \| 25\' | head -n "$lines"
  printf '|\n'
} >data.unl
printf 'create database big with log;\ncreate table notes (i integer, tx text);\n' >make.sql
"$build/programs/dalvq" - make.sql 2>/dev/null || { echo "no database" >&2; exit 1; }
echo "load from 'data.unl' insert into notes;" >load.sql
echo "unload to 'out.unl' select * from notes;" >unload.sql
for step in load unload; do
  /usr/bin/time -f "%e %M" -o "$step.time" "$build/programs/dalvq" big "$step.sql" \
    >/dev/null 2>"$step.err" || { cat "$step.err" >&2; exit 1; }
  read -r seconds kilobytes <"$step.time"
  echo "$step: $seconds s, peak $kilobytes KB"
done
cmp -s data.unl out.unl && echo "$(wc -c <data.unl) bytes back byte for byte" || echo "the file differs"
