#!/bin/sh
# Runs a command with qvserver serving "qvlocal" from the directory ./qvs (a
# private registry store and a fresh data directory), then stops the server.
# QVS_ARGS: more options of the server. Exits with the command's status, or
# 99 when the server does not start.
# usage (from a case's cmd): sh "$WITH_QVSERVER" COMMAND [ARGS...]
. "$QVS_HELPER"
# shellcheck disable=SC2086
if ! qvs_start "$QVSERVER" "$QVREG" "$SEED" "$PWD/qvs" ${QVS_ARGS:-}; then
  echo "qvserver did not start:" >&2
  cat "$PWD/qvs/qvserver.err" >&2
  exit 99
fi
"$@"
status=$?
qvs_stop
exit $status
