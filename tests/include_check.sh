#!/bin/sh
# No library includes another library's internal header.
#
# A library is a top folder with a public header: FOLDER/FOLDER.h, or one of
# the headers listed in PUBLIC below. A header of another folder may be
# included when it is such a public header, a header that a public header of
# its folder includes (the parts of an umbrella header), or a listed
# test-support header; every other header of a folder is internal to it.
# Programs and test drivers (tools/, tests/, bench/) are not libraries.
# usage: include_check.sh SOURCE_DIR
cd "$1" || exit 2

# Public headers that are not named after their folder.
PUBLIC="locale/zm.h locale/writer/zm_table_writer.h oslib/qvrn.h"
# Test-support headers: test controls and helpers other libraries' tests use.
TESTING="platform/pw_testing.h oslib/os_testing.h sqlclient/sqli_testing.h sqltool/tool_testing.h
values/values_testing.h values/conversion_testing.h values/double_byte_client_testing.h
values/locale_files_testing.h sqlclient/host_int_testing.h tests/fuzz_input.h screen/scr_testing.h
sqltool/editor_testing.h
server/qvs_testing.h server/client_testing.h netassoc/asf_testing.h"

# The quoted includes of a file, one path a line.
includes() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

libraries=""
public=""
for dir in */; do
  dir=${dir%/}
  own=""
  [ -f "$dir/$dir.h" ] && own="$dir/$dir.h"
  for h in $PUBLIC; do
    case $h in "$dir"/*) own="$own $h" ;; esac
  done
  [ -n "$own" ] || continue
  libraries="$libraries $dir"
  # A public header's parts in its own folder are public too.
  frontier=$own
  while [ -n "$frontier" ]; do
    next=""
    for h in $frontier; do
      case " $public " in *" $h "*) continue ;; esac
      public="$public $h"
      for part in $(includes "$h"); do
        case $part in "$dir"/*) [ -f "$part" ] && next="$next $part" ;; esac
      done
    done
    frontier=$next
  done
done
allowed=" $public $(echo $TESTING) "

status=0
for dir in $libraries; do
  for file in $(find "$dir" -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) | sort); do
    for h in $(includes "$file"); do
      case $h in "$dir"/* | */*) ;; *) continue ;; esac
      case $h in "$dir"/*) continue ;; esac
      [ -f "$h" ] || continue
      case $allowed in *" $h "*) continue ;; esac
      echo "$file includes $h, an internal header of ${h%%/*}" >&2
      status=1
    done
  done
done
exit $status
