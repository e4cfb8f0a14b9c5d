# The scenes of the case; each line of standard output is one finding.
set -u
DALVQNOIGN=1 "$DALVQ" - "$SOURCE_DIR/data/demo/qvdemo.sql" >load.out 2>load.err || exit 1
export CLIENT_LOCALE=en_us.utf8
. "$SOURCE_DIR/tests/tmux_session.sh"
tmux_begin dalvq-dialogs
# The message lines of the screen shown now.
bottom() { screen | sed -n '24,25p'; }
# Waits (up to 20 s) until row $1 of the screen (from 1) is the text.
row_is() {
  i=0
  while [ $i -lt 400 ]; do
    [ "$(screen | sed -n "${1}p")" = "$2" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  echo "row $1 never became: $2"
  screen
  return 1
}

# LOAD in menu mode: its notice stands while the rows are awaited from a
# pipe that the scene writes into afterwards.
mkfifo rows.pipe
tmux_start qvdemo
exec 3<>rows.pipe
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l "create temp table loaded (a integer); load from 'rows.pipe' insert into loaded;"
keys Escape
shows "Run" && keys r
shows "from file rows.pipe" && bottom
printf '1|\n2|\n' >&3
exec 3>&-
shows "2 row(s) loaded." && keys e
shows "Query-language" && keys e
ended

# The prompts of Database, Create and of Connection, Connect; an interrupted
# prompt leaves its lines empty under the menu drawn again.
tmux_start qvdemo
shows "Query-language" && keys d
shows "cLose" && keys c
shows "NEW DATABASE >>" && bottom
keys C-c
shows "Create a new database" && echo "after the interrupt: [$(bottom | tr '\n' '|')]"
keys e
shows "Query-language" && keys c
shows "Disconnect" && keys c
shows "DATABASE SERVER >>" && keys -l qvlocal
keys Enter
shows "USER NAME >>" && keys C-c
shows "Connect to a database server" && echo "after the interrupt: [$(bottom | tr '\n' '|')]"
keys c
shows "DATABASE SERVER >>" && keys -l qvlocal
keys Enter
shows "USER NAME >>" && keys -l tester
keys Enter
shows "PASSWORD >>" && bottom
keys C-c
shows "Connect to a database server" && echo "after the interrupt: [$(bottom | tr '\n' '|')]"
keys e
shows "Query-language" && keys e
ended

# Database, Select: the header no longer names the database closed for it.
tmux_start qvdemo
shows "Query-language" && keys d
shows "cLose" && keys s
shows "SELECT DATABASE >>" && echo "the header: $(screen | sed -n 4p)"
keys C-c
shows "cLose" && keys e
shows "Query-language" && keys e
ended

# Database, cLose with work open: the user ends the work. The interrupt key
# keeps it and the database; Rollback ends it, and the database is closed.
tmux_start qvdemo
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l "begin work;"
keys Escape
shows "Run" && keys r
keys e
shows "Query-language" && keys d
shows "cLose" && keys l
shows "End the transaction and keep its work." && keys C-c
shows "cLose" && echo "after the interrupt: $(screen | sed -n 4p)"
keys l
shows "End the transaction and keep its work." && keys r
shows "The database is closed." && echo "after the rollback: $(screen | sed -n 4p)"
keys e
shows "Query-language" && keys e
ended

# The Connection menu stays for the keyboard when the keystroke script is
# used up: after Disconnect, and after a connection to the first answer.
tmux_start qvdemo -cd
shows "End the current connection" && keys Enter
shows "Disconnected" && keys c
shows "DATABASE SERVER >>" && echo "the Connection menu stays after Disconnect"
keys C-c
shows "Connect to a database server" && keys e
ended
tmux_start -cc qvdemo@qvlocal
shows "USER NAME >>" && keys Enter
shows "qvdemo@qvlocal" && keys c
shows "DATABASE SERVER >>" && echo "the Connection menu stays after Connect"
keys C-c
shows "Connect to a database server" && keys e
ended

# The rows of a run fill more than a page: while the page waits for a key,
# the working notice is gone from the bottom line.
tmux_start qvdemo
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l "select tabname from systables;"
keys Escape
shows "Run" && keys r
shows "Show the next page" && echo "the first page waits: [$(bottom | tr '\n' '|')]"
keys e
shows "Use-editor" && keys e
shows "Query-language" && keys e
ended

# Table, Info with a typed table that does not exist: the chooser asks again
# and the error stays on the bottom line until the next key.
tmux_start qvdemo
shows "Query-language" && keys t
shows "Alter" && keys i
shows "TABLE NAME >>" && keys -l nosuch
keys Enter
shows "839:" && shows "loan" && bottom
keys C-c
shows "Alter" && keys e
shows "Query-language" && keys e
ended

# A name refused with -840 is asked for again, and the error stays above the
# prompt until the next key: Output, New-file; Table, Create; Database,
# Create.
tmux_start qvdemo
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l "select name from member;"
keys Escape
shows "Run" && keys o
shows "New-file" && keys n
shows "NEW FILE >>" && keys -l "rows_of_the_member.txt"
keys Enter
shows "840:" && bottom
keys C-c
shows "Use-editor" && keys e
shows "Query-language" && keys t
shows "Alter" && keys c
shows "TABLE NAME >>" && keys -l "a_much_too_long_table_name"
keys Enter
shows "840:" && bottom
keys C-c
shows "Alter" && keys e
shows "Query-language" && keys d
shows "cLose" && keys c
shows "NEW DATABASE >>" && keys -l "a_much_too_long_database_name"
keys Enter
shows "840:" && bottom
keys C-c
shows "cLose" && keys e
shows "Query-language" && keys e
ended

# The terminal made smaller, keys typed meanwhile, then 80 x 25 again: the
# whole screen is drawn anew.
tmux_start
shows "Query-language" && t resize-window -x 50 -y 20
keys Right
keys Right
shows "show or drop a database" && t resize-window -x 80 -y 25
row_is 2 "Select, create, show or drop a database." && screen | head -4
keys e
ended
