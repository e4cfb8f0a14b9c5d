# The scenes of the case; each line of standard output is one finding.
set -u
"$DALVQ" - setup.sql >setup.out 2>&1 || { cat setup.out; exit 1; }
mkfifo big.fifo || exit 1
. "$SOURCE_DIR/tests/tmux_session.sh"
tmux_begin dalvq-interrupt
# Waits (up to 20 s) until the server has read a request message of the code
# after the statement text.
requested() {
  i=0
  while [ $i -lt 400 ]; do
    awk -v text="$1" -v code="$2" 'index($0, text) { seen = 1; next }
      seen && NF == 2 && $2 == code { found = 1 } END { exit !found }' qvs/requests.log &&
      return 0
    sleep 0.05
    i=$((i + 1))
  done
  echo "never requested: $2 after $1"
  return 1
}

tmux_start u
shows "Query-language" && keys q
shows "Use-editor" && keys n
# 16384 rows three times over: the count would run for days.
shows "NEW" && keys -l 'select count(*) from t a, t b, t c;'
keys Escape
shows "Run" && keys r
requested "from t a, t b, t c" 9 || exit 1
keys C-c
shows "213: The statement was interrupted" || exit 1  # else it would run on
echo "the runaway SELECT ends with -213"

# The LOAD reads a pipe: 10000 rows go in before CTRL-C (more than the pipe
# holds, so most have been read), ten after it.
keys n
shows "NEW" && keys -l "load from 'big.fifo' insert into big;"
keys Escape
shows "Run" && keys r
exec 3>big.fifo
seq 1 10000 | sed 's/$/|a row before CTRL-C|/' >&3
shows "Loading rows... from file big.fifo" >/dev/null && keys C-c
(seq 10001 10010 | sed 's/$/|a row after CTRL-C|/' >&3) 2>/dev/null
exec 3>&-
keys n
shows "NEW" && echo "the menu is back after the LOAD"
keys Escape
shows "Run" && keys e
shows "Query-language" && keys e
ended
"$DALVQ" - count.sql 2>/dev/null | awk 'NF == 2 && $1 ~ /^[0-9]+$/ {
  print ($1 > 0 && $2 == $1 ? "rows loaded before CTRL-C are kept" : "rows kept: " $0)
  print ($2 <= 10000 ? "no row after CTRL-C went in" : "rows after CTRL-C: " $2) }'
