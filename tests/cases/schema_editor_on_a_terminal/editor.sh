# The scenes of the case; each line of standard output is one finding.
set -u
DALVQNOIGN=1 "$DALVQ" - "$SOURCE_DIR/data/demo/qvdemo.sql" >load.out 2>load.err || exit 1
export CLIENT_LOCALE=en_us.utf8
. "$SOURCE_DIR/tests/tmux_session.sh"
tmux_begin dalvq-editor
start() { tmux_start "$@"; }

# Types the letter (or the text and Enter, for digits, a longer text or
# none) and waits for the text.
step() {
  case $1 in
    [a-z]) keys "$1" ;;
    "") keys Enter ;;
    *) keys -l "$1" && keys Enter ;;
  esac
  shows "$2"
}
# Waits (up to 20 s) until a row of the screen (line 8 on) shows the text.
row_shows() {
  i=0
  while [ $i -lt 400 ]; do
    t capture-pane -p >screen.txt 2>/dev/null
    sed -n '8,$p' screen.txt | grep -qF -- "$1" && return 0
    sleep 0.05
    i=$((i + 1))
  done
  echo "never shown on a row: $1"
  cat screen.txt
  return 1
}
# The rows of the screen shown, without trailing blanks.
rows() { t capture-pane -p | sed -n '8,$s/ *$//p' | grep .; }
# Adds one column from the name prompt: its name, then each key and the text
# it waits for.
column() {
  step "$1" "TYPE reservation"
  shift
  while [ $# -ge 2 ]; do
    step "$1" "$2"
    shift 2
  done
}
# A batch run of the statements on qvdemo, its output without trailing blanks.
batch() {
  printf '%s\n' "$1" | "$DALVQ" qvdemo - 2>&1 | sed 's/ *$//' | grep .
}
# The statements other than queries the stand-in prepared since line $1 of
# its log.
prepared() {
  tail -n +"$1" qvs/requests.log | sed -n 's/^[0-9]* 2 //p' | grep -v '^ *select '
}
# The log's next line number.
log_end() { echo $(($(wc -l <qvs/requests.log) + 1)); }
# INFO of the table, the owner's name as OWNER.
info() {
  batch "info $1 for $2;" | sed -E "s/ +$(id -un) +/ OWNER /"
}

# Create: columns of several types, a primary key, a check, a reference and
# a default, then build.
start qvdemo
shows "Query-language" && keys t
shows "Alter" && keys c
shows "TABLE NAME >>" && keys -l reservation
from=$(log_end)
keys Enter
shows "CREATE TABLE reservation" && keys a
shows "COLUMN NAME >>"
column member_id n "NUMBER reservation" i "INDEX reservation" n "NULLS reservation" \
  n "COLUMN NAME >>"
column isbn c "CHAR reservation" c "LENGTH >>" 13 "INDEX reservation" n "NULLS reservation" \
  n "COLUMN NAME >>"
column deposit n "NUMBER reservation" d "LENGTH >>" 16 "SCALE >>" 2 "INDEX reservation" \
  n "NULLS reservation" y "COLUMN NAME >>"
column reserved t "Qualifier:" y "YEAR TO" i "INDEX reservation" y "Duplicates" \
  d "FILL FACTOR >>" "" "NULLS reservation" y "COLUMN NAME >>"
column seq s "SERIAL START >>" 100 "COLUMN NAME >>"
keys C-c
shows "CREATE TABLE reservation" && rows
# A primary key over two columns, under a generated name.
step c "Primary-key"
step p "PRIMARY KEY reservation"
step a "CONSTRAINT NAME >>"
step "" "COLUMN NAME >>"
keys -l member_id && keys Enter && row_shows "member_id"
keys -l isbn && keys Enter && row_shows "isbn"
keys C-c
shows "Add a row" && rows
# A check written in the statement editor.
step e "Primary-key"
step c "CHECK reservation"
step a "CONSTRAINT NAME >>"
step "" "New  Modify"
step n "NEW:"
keys -l "deposit >= 0"
keys Escape
shows "New  Modify"
step e "KEEP"
step y "CONSTRAINT NAME >>"
keys C-c
shows "Add a row" && rows
# A reference with cascade to the table member.
step e "Primary-key"
step r "REFERENCES reservation"
step a "CONSTRAINT NAME >>"
step "" "COLUMN NAME >>"
step member_id "REFERENCED TABLE >>"
step member "COLUMN NAME >>"
step member_id "ON DELETE"
step c "COLUMN NAME >>"
keys C-c
shows "Add a row" && rows
step e "Primary-key"
step d "DEFAULTS"
step a "COLUMN NAME >>"
step reserved "Literal"
step c "COLUMN NAME >>"
keys C-c
shows "Remove" && rows
step e "Primary-key"
step e "CREATE TABLE reservation"
step e "Build-table"
step b "Create  Alter"
prepared "$from"
tabid=$(prepared "$from" | sed -n 's/^create  index qv\([0-9]*\)_4 .*/\1/p')
keys e
shows "Query-language" && keys e
ended
t kill-server
info columns reservation
info indexes reservation
batch "select constrtype from sysconstraints where tabid = $tabid order by constrtype;
  select delrule from sysconstraints c, sysreferences r
  where c.tabid = $tabid and r.constrid = c.constrid;"

# Alter: rename a column, modify one, add one before the last, drop the
# check.
start qvdemo
shows "Query-language" && keys t
shows "Alter" && keys a
shows "TABLE NAME >>" && keys -l reservation
from=$(log_end)
keys Enter
shows "ALTER TABLE reservation" && keys Down
step m "COLUMN NAME >>"
step book_isbn "Change the row"
keys Down
step m "COLUMN NAME >>"
keys Right
shows "TYPE reservation" && keys Right
step 18 "SCALE >>"
step 2 "Change the row"
keys Down Down
step a "COLUMN NAME >>"
column note c "CHAR reservation" c "LENGTH >>" 20 "INDEX reservation" n "NULLS reservation" \
  y "COLUMN NAME >>"
keys C-c
shows "Add a row" && rows
# The check dropped.
step c "Primary-key"
step c "CHECK reservation"
step r "REMOVE"
step y "Remove the row at"
step e "Primary-key"
step e "ALTER TABLE reservation"
step e "Build-table"
echo "the exit menu of an alter session: $(screen | head -1)"
step b "Create  Alter"
prepared "$from" | grep -v '^lock table'
keys e
shows "Query-language" && keys e
ended
t kill-server
info columns reservation
batch "select constrtype from sysconstraints where tabid = $tabid order by constrtype;"

# A failure in the middle: the name of the second index is taken, so its
# CREATE INDEX fails; the table and the first index stay.
next=$((tabid + 1))
batch "create index qv${next}_2 on book (author);" | grep -v Database
start qvdemo
shows "Query-language" && keys t
shows "Alter" && keys c
shows "TABLE NAME >>" && keys -l waitlist
from=$(log_end)
keys Enter
shows "CREATE TABLE waitlist" && keys a
shows "COLUMN NAME >>"
step w_id "TYPE waitlist"
step s "SERIAL START >>"
step "" "COLUMN NAME >>"
step wanted "TYPE waitlist"
step d "INDEX waitlist"
step y "Duplicates"
step d "FILL FACTOR >>"
step "" "NULLS waitlist"
step y "COLUMN NAME >>"
keys C-c
shows "CREATE TABLE waitlist"
step e "Build-table"
step b "could not be created"
t capture-pane -p | sed -n '$s/ *$//p'
prepared "$from"
step e "Build-table"
step d "Create  Alter"
keys e
shows "Query-language" && keys e
ended
t kill-server
info indexes waitlist
