#!/bin/sh
# Every status number the system's code spells has a text in the message
# files. Gathered from the sources of every library and program (tests
# aside): literal returns ("return -N"), status enumerators ("..._E_... = -N",
# "..._ISAM_... = -N") and the rows of the stand-in's error table (code and
# ISAM code); kept are the numbers of the message files' ranges
# (values/msg_range_table.cc). The texts are those of the built catalogue.
# usage: status_texts_check.sh SOURCE_DIR MSGC QUORVANEDIR
src=$1 msgc=$2 qvdir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/status_texts.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

for file in "$qvdir"/msg/en_us/0333/*.xmf; do
  "$msgc" --dump "$file" | tail -n +2 | awk '{print $1}' || exit 2
done | sort -u >"$work/texts"
[ -s "$work/texts" ] || { echo "no message texts under $qvdir" >&2; exit 2; }

sed -n 's/^ *{[0-9]*, \([0-9]*\), \([0-9]*\), ".*/\1 \2/p' "$src/values/msg_range_table.cc" \
  >"$work/ranges"
[ -s "$work/ranges" ] || { echo "no ranges in values/msg_range_table.cc" >&2; exit 2; }

cd "$src" || exit 2
for dir in */; do
  dir=${dir%/}
  case $dir in build* | tests | bench | cmake | data | scripts) continue ;; esac
  find "$dir" -name fuzz -prune -o \( -name '*.cc' -o -name '*.h' \) -print
done | grep -v -e '_test\.' -e 'testing' | sort >"$work/files"

# Each match: its negative numbers, with the file and line.
xargs awk '
  BEGIN {
    d3 = "[0-9][0-9][0-9]+"
    re = "return -" d3 "|[A-Z0-9_]*_(E|ISAM)_[A-Z0-9_]* *= *-" d3 \
         "|[{]QVS_E_[A-Z0-9_]+, *-[0-9]+, *-?[0-9]+"
  }
  {
    line = $0
    sub(/\/\/.*$/, "", line)
    while (match(line, re)) {
      m = substr(line, RSTART, RLENGTH)
      line = substr(line, RSTART + RLENGTH)
      while (match(m, /-[0-9]+/)) {
        print substr(m, RSTART, RLENGTH), FILENAME ":" FNR
        m = substr(m, RSTART + RLENGTH)
      }
    }
  }' <"$work/files" >"$work/found"
awk 'NR == FNR { first[NR] = $1; last[NR] = $2; rows = NR; next }
  { n = -$1
    for (i = 1; i <= rows; i++) if (n >= first[i] && n <= last[i]) { print; next } }' \
  "$work/ranges" "$work/found" | sort -u >"$work/statuses"
[ -s "$work/statuses" ] || { echo "no status numbers found" >&2; exit 2; }

status=0
while read -r n where; do
  if ! grep -qx -- "$n" "$work/texts"; then
    echo "$where: status $n has no message text"
    status=1
  fi
done <"$work/statuses"
echo "$(awk '{print $1}' "$work/statuses" | sort -u | wc -l) status numbers checked"
exit $status
