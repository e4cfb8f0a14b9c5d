#!/bin/sh
# Opens the tool on the build's installation tree, with a private registry
# store seeded from data/registry/default.reg for the server "qvlocal".
build=${1:-build}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
export QUORVANEDIR="$root/$build/qvdir"
tool="$root/$build/sqltool/dalvq"
if [ ! -x "$tool" ]; then
  echo "dalvq: the tool is not built yet; run make first." >&2
  exit 1
fi
store=$(mktemp -d "${TMPDIR:-/tmp}/dalvq_run.XXXXXX") || exit 1
trap 'rm -rf "$store"' EXIT INT TERM
export QVREG_ROOT="$store/registry"
"$root/$build/tools/qvreg" import "$root/data/registry/default.reg" >/dev/null || exit 1
export ZEZEVEVEZIZIVO=${ZEZEVEVEZIZIVO:-qvlocal}
# The screen writes the client locale's bytes: on a UTF-8 terminal, the UTF-8 locale.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) export CLIENT_LOCALE=${CLIENT_LOCALE:-en_us.utf8} ;;
esac
"$tool" "$@"
