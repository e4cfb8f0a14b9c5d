#!/bin/sh
# Each library calls only what its row of the Layers table in README.md lists.
#
# The table is the one headed "| library | folder | calls |" in the section
# "## Layers". A row is "| `NAME` | FOLDERS | CALLS |": NAME is the
# library's build target, the backquoted folders ending in / are where its
# headers lie (as they are included), and every word of CALLS that names a
# row is a library it calls; those rows must stand above it. The rest of
# CALLS is free text.
#
# A library's code is what the build compiles into it (FACTS, written by
# cmake/layers.cmake), the programs (*_main.cc) in its folders and the
# headers of its own these include. That code may include headers only of
# itself and of the libraries its row lists, and its target may link only
# those of the project's libraries; a header under a folder of the tree that
# is no row's belongs to no library and may not be included either. Every
# folder with a public header FOLDER/FOLDER.h must have a row, and every
# row but a header-only (interface) library must have code in the build.
# usage: layers_check.sh SOURCE_DIR FACTS
src=$1
facts=$2
cd "$src" || exit 2
[ -r "$facts" ] || { echo "no library facts at $facts" >&2; exit 2; }

rows=$(awk '
  /^## / { section = ($0 == "## Layers"); next }
  section && $0 == "| library | folder | calls |" { inside = 1; next }
  inside && !/^\|/ { inside = 0; section = 0 }
  inside && /^\| `/ {
    split($0, cell, "|")
    name = cell[2]; gsub(/[` ]/, "", name)
    folders = ""; rest = cell[3]
    while (match(rest, /`[^`]*\/`/)) {
      folders = folders " " substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
    }
    calls = cell[4]; gsub(/[^a-z_]+/, " ", calls)
    print name "|" folders "|" calls
  }' README.md)
[ -n "$rows" ] || { echo "README.md has no Layers table" >&2; exit 1; }

status=0
fail() {
  echo "$*" >&2
  status=1
}
names=$(echo "$rows" | cut -d'|' -f1)
is_row() {
  echo "$names" | grep -qx "$1"
}
field() { # field ROW_NAME N
  echo "$rows" | awk -F'|' -v n="$1" -v f="$2" '$1 == n { print $f }'
}
projectlibs=$(awk '$1 == "library" { print $2 }' "$facts")

# The folders of every row, "PREFIX NAME" a line, longest first.
prefixes=$(echo "$rows" | awk -F'|' '{ n = split($2, f, " "); for (i = 1; i <= n; i++) print f[i], $1 }' |
           awk '{ print length($1), $0 }' | sort -rn | cut -d' ' -f2-)
owner() { # owner INCLUDE_PATH: the row whose folder holds it, if any
  echo "$prefixes" | while read -r prefix name; do
    case $1 in "$prefix"*) echo "$name"; break ;; esac
  done
}

# The quoted includes of a file, one path a line.
includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

above=""
for name in $names; do
  is_row "$name" || continue
  calls=""
  for word in $(field "$name" 3); do
    is_row "$word" || continue
    case " $above " in
      *" $word "*) calls="$calls $word" ;;
      *) fail "the row of $name lists $word, which does not stand above it" ;;
    esac
  done
  above="$above $name"
  allowed=" $name $calls "
  echo "$projectlibs" | grep -qx "$name" || fail "the table names $name, which the build does not make"

  for item in $(awk -v n="$name" '$1 == "link" && $2 == n { print $3 }' "$facts"); do
    echo "$projectlibs" | grep -qx "$item" || continue
    if ! is_row "$item"; then
      fail "$name links $item, a library the table does not name"
    else
      case $allowed in *" $item "*) ;; *) fail "$name links $item, which its row does not list" ;; esac
    fi
  done

  to_scan=$(awk -v n="$name" '$1 == "source" && $2 == n { print $3 }' "$facts" | sed "s|^$PWD/||")
  [ -n "$to_scan" ] || awk -v n="$name" '$1 == "library" && $2 == n && $3 == "INTERFACE_LIBRARY"' "$facts" |
    grep -q . || fail "the build compiles nothing into $name"
  for prefix in $(field "$name" 2); do
    [ -d "$prefix" ] && to_scan="$to_scan $(ls "$prefix"*_main.cc 2>/dev/null)"
  done
  seen=" "
  while [ -n "$(echo $to_scan)" ]; do
    next=""
    for file in $to_scan; do
      case $seen in *" $file "*) continue ;; esac
      seen="$seen$file "
      [ -f "$file" ] || continue
      for h in $(includes "$file"); do
        lib=$(owner "$h")
        if [ -z "$lib" ]; then
          case $h in
            */*) [ -d "${h%%/*}" ] && fail "$file includes $h, which belongs to no library" ;;
            *) [ -f "$(dirname "$file")/$h" ] && next="$next $(dirname "$file")/$h" ;;
          esac
        elif [ "$lib" = "$name" ]; then
          next="$next $h"
        else
          case $allowed in *" $lib "*) ;; *) fail "$file includes $h, of $lib, which the row of $name does not list" ;; esac
        fi
      done
    done
    to_scan=$next
  done
done

for dir in */; do
  dir=${dir%/}
  [ -f "$dir/$dir.h" ] || continue
  [ -n "$(owner "$dir/$dir.h")" ] || fail "$dir has a public header but no row in the Layers table"
done
exit $status
