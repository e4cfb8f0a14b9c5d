#!/bin/sh
# Checks the library search path (RUNPATH or RPATH) of every program and
# shared library built under BUILD_DIR: each element must be absolute or
# relative to the file's own folder ($ORIGIN). An empty element stands for
# the current directory, a relative one for a path below it.
# usage: runpath_check.sh BUILD_DIR
set -u
build=$1
status=0
checked=0
for f in $(find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) \
             ! -path '*/CMakeFiles/*'); do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  paths=$(readelf -d "$f" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
  for p in $paths; do
    case ":$p:" in
      *::*)
        echo "$f: search path with an empty element: $p" >&2
        status=1
        ;;
    esac
    old_ifs=$IFS
    IFS=:
    for e in $p; do
      case "$e" in
        /* | '$ORIGIN' | '$ORIGIN/'*) ;;
        *)
          echo "$f: relative search path element '$e' in $p" >&2
          status=1
          ;;
      esac
    done
    IFS=$old_ifs
  done
done
if [ "$checked" -eq 0 ]; then
  echo "no programs found under $build" >&2
  exit 1
fi
exit $status
