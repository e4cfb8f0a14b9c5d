#!/bin/sh
# Opens the tool on the build's installation tree.
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
export QUORVANEDIR="$root/$build/qvdir"
if [ -x "$root/$build/sqltool/dalvq" ]; then
  exec "$root/$build/sqltool/dalvq" "$@"
fi
echo "dalvq: the tool itself is not built yet; the libraries and their tests are." >&2
