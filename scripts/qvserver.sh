# Shell helper, to be sourced: starts qvserver on a fresh data directory of
# a private registry store, and stops it again.
#
#   . scripts/qvserver.sh
#   qvs_start QVSERVER QVREG SEED DIR [ARGS...]
#       seeds the store DIR/registry from SEED (QVREG_ROOT), makes the entry
#       "qvlocal" a TCP entry of 127.0.0.1 on a port the server picks and
#       "qvlocal_pipe" a pipe in DIR/pipes (QVPW_PIPEDIR), sets
#       ZEZEVEVEZIZIVO=qvlocal, starts QVSERVER --data DIR/data (or QVS_DATA)
#       with the log
#       DIR/requests.log (none when QVS_NOLOG is set) and ARGS, waits until
#       it listens, and writes the port
#       into the entry. QVS_PID and QVS_PORT name the server; 1 when it did
#       not start (its messages are in DIR/qvserver.err). QVS_PROTOCOL, when
#       set, becomes the protocol of "qvlocal" (e.g. vqsoctcp for a server of
#       the file-based kind, started with --kind file).
#   qvs_load QVS_LOAD SCRIPT   runs a schema script on it
#   qvs_stop                   stops the server qvs_start started; its exit status
QVS_PID=
QVS_PORT=
QVS_HOSTS='HKLM\Software\Quorvane\SQLHOSTS'

qvs_start() {
  qvs_server=$1 qvs_reg=$2 qvs_seed=$3 QVS_DIR=$4
  shift 4
  mkdir -p "$QVS_DIR" || return 1
  export QVREG_ROOT="$QVS_DIR/registry" QVPW_PIPEDIR="$QVS_DIR/pipes" ZEZEVEVEZIZIVO=qvlocal
  "$qvs_reg" import "$qvs_seed" >/dev/null || return 1
  "$qvs_reg" set "$QVS_HOSTS\\qvlocal" HOST sz 127.0.0.1 &&
    "$qvs_reg" set "$QVS_HOSTS\\qvlocal" SERVICE sz 0 || return 1
  if [ -n "${QVS_PROTOCOL:-}" ]; then
    "$qvs_reg" set "$QVS_HOSTS\\qvlocal" PROTOCOL sz "$QVS_PROTOCOL" || return 1
  fi
  rm -f "$QVS_DIR/ready"
  mkfifo -m 600 "$QVS_DIR/ready" || return 1
  [ -n "${QVS_NOLOG:-}" ] || set -- --log "$QVS_DIR/requests.log" "$@"
  "$qvs_server" --data "${QVS_DATA:-$QVS_DIR/data}" --foreground "$@" \
    >"$QVS_DIR/ready" 2>"$QVS_DIR/qvserver.err" &
  QVS_PID=$!
  qvs_line=
  read -r qvs_line <"$QVS_DIR/ready"
  rm -f "$QVS_DIR/ready"
  case $qvs_line in
    "qvserver ready"*" qvlocal="*) ;;
    *)
      wait "$QVS_PID"
      QVS_PID=
      return 1
      ;;
  esac
  QVS_PORT=${qvs_line##* qvlocal=}
  QVS_PORT=${QVS_PORT%% *}
  "$qvs_reg" set "$QVS_HOSTS\\qvlocal" SERVICE sz "$QVS_PORT"
}

qvs_load() {
  "$1" "$2"
}

qvs_stop() {
  [ -n "$QVS_PID" ] || return 0
  kill "$QVS_PID" 2>/dev/null
  wait "$QVS_PID"
  qvs_status=$?
  QVS_PID=
  return $qvs_status
}
