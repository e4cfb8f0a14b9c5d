# Each line of standard output is one finding.
set -u
printf 'create database files1;\ncreate table member (a integer);\n' >make.sql
"$DALVQ" - make.sql >make.out 2>&1 || { cat make.out; exit 1; }
. "$SOURCE_DIR/tests/tmux_session.sh"
# Waits (up to 20 s) until the pane no longer shows TEXT.
gone() {
  i=0
  while [ $i -lt 400 ]; do
    t capture-pane -p >screen.txt 2>/dev/null
    grep -qF -- "$1" screen.txt || return 0
    sleep 0.05
    i=$((i + 1))
  done
  echo "still shown: $1"
  return 1
}
tmux_begin dalvq-check
tmux_start files1
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l 'check table member;'
keys Escape
shows "Run" && keys r
shows "Press RETURN" && grep -F "qvtabcheck" screen.txt
keys Enter
gone "qvtabcheck" && gone "Press RETURN" && shows "Use-editor" &&
  echo "the screen is drawn again after the key"
keys e
shows "Query-language" && keys e
ended
