#!/bin/sh
# Opens the tool on the build's installation tree, with a private registry
# store seeded from data/registry/default.reg for the server "qvlocal", and
# the server stand-in qvserver running on it in the background (its data in
# BUILD/qvdata, kept from run to run) until the tool ends. The first start
# creates the demo database "qvdemo" from data/demo/qvdemo.sql; without
# arguments the tool opens its menus on it.
build=${1:-build}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
export QUORVANEDIR="$root/$build/qvdir"
tool="$root/$build/programs/dalvq"
qvreg="$root/$build/tools/qvreg"
seed="$root/data/registry/default.reg"
if [ ! -x "$tool" ]; then
  echo "dalvq: the tool is not built yet; run make first." >&2
  exit 1
fi
store=$(mktemp -d "${TMPDIR:-/tmp}/dalvq_run.XXXXXX") || exit 1
. "$root/scripts/qvserver.sh"
trap 'qvs_stop; rm -rf "$store"' EXIT
trap 'exit 130' INT TERM
server="$root/$build/server/qvserver"
if [ -x "$server" ] && [ "${ZEZEVEVEZIZIVO:-qvlocal}" = qvlocal ]; then
  # The stand-in on a port it picks, named by the store's entry "qvlocal".
  if QVS_DATA="$root/$build/qvdata" qvs_start "$server" "$qvreg" "$seed" "$store"; then
    echo "qvserver: serving qvlocal on 127.0.0.1 port $QVS_PORT, data in $build/qvdata" >&2
    if [ ! -d "$root/$build/qvdata/qvdemo.dbs" ]; then
      echo "qvserver: creating the demo database qvdemo" >&2
      DALVQNOIGN=1 "$tool" - "$root/data/demo/qvdemo.sql" >/dev/null 2>"$store/qvdemo.err" || {
        echo "the demo database was not created:" >&2
        cat "$store/qvdemo.err" >&2
      }
    fi
  else
    echo "qvserver did not start:" >&2
    cat "$store/qvserver.err" >&2
  fi
else
  export QVREG_ROOT="$store/registry"
  "$qvreg" import "$seed" >/dev/null || exit 1
  export ZEZEVEVEZIZIVO=${ZEZEVEVEZIZIVO:-qvlocal}
fi
# The screen writes the client locale's bytes: on a UTF-8 terminal, the UTF-8 locale.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) export CLIENT_LOCALE=${CLIENT_LOCALE:-en_us.utf8} ;;
esac
if [ $# -eq 0 ] && [ -d "$root/$build/qvdata/qvdemo.dbs" ]; then
  set -- qvdemo
fi
"$tool" "$@"
