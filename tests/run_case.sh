#!/bin/sh
# Runs one whole-program case: copies the case directory into a private work
# directory, seeds a private registry store, runs the case's cmd with the
# case's stdin, and compares standard output, standard error and the exit code
# with the expected files.
# usage: run_case.sh CASE_DIR DALVQ DALVQ_FAKE QVREG QUORVANEDIR SEED MSGC MSGDATA QVSERVER
#        SOURCE_DIR
# A case's cmd starts the server stand-in with: sh "$WITH_QVSERVER" COMMAND...
# A cmd that ends with 77 marks the case as skipped in this build.
set -u
case_dir=$1
export DALVQ="$2" DALVQ_FAKE="$3" QUORVANEDIR="$5" MSGC="$7" MSGDATA="$8" QVSERVER="$9"
export QVREG="$4" SEED="$6" QVS_HELPER="${10}/scripts/qvserver.sh"
export WITH_QVSERVER="${10}/tests/with_qvserver.sh" SOURCE_DIR="${10}"
qvreg=$4
seed=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/dalvq_case.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
unset DBPATH DALVQNOIGN DBANSIWARN DELIMIDENT DBLANG DBPRINT DBDELIMITER TMP TEMP DBTEMP \
  CLIENT_LOCALE DB_LOCALE DBNLS SQLIDEBUG
export QVREG_ROOT="$work/.registry"
"$qvreg" import "$seed" >/dev/null || { echo "cannot seed the registry" >&2; exit 1; }
export ZEZEVEVEZIZIVO=qvlocal
cd "$work" || exit 1
input=/dev/null
[ -f stdin ] && input=stdin
sh ./cmd <"$input" >actual.out 2>actual.err
echo $? >actual.rc
# A case that cannot run in this build says so with 77: the test is skipped.
if [ "$(cat actual.rc)" = 77 ]; then
  cat actual.err >&2
  exit 77
fi
for f in out err rc; do
  [ -f expected.$f ] || : >expected.$f
done
status=0
for f in out err rc; do
  if ! cmp -s expected.$f actual.$f; then
    echo "--- standard $f differs:" >&2
    diff -u expected.$f actual.$f >&2
    status=1
  fi
done
exit $status
