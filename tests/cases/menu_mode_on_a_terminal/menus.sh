# The scenes of the case; each line of standard output is one finding.
set -u
DALVQNOIGN=1 "$DALVQ" - "$SOURCE_DIR/data/demo/qvdemo.sql" >load.out 2>load.err || exit 1
printf 's3cret\n' | "$QVREG" passwd tester >/dev/null || exit 1
export CLIENT_LOCALE=en_us.utf8
. "$SOURCE_DIR/tests/tmux_session.sh"
tmux_begin dalvq-menus
start() { tmux_start "$@"; }

# The keyboard: the main menu, the shell escape, New, Run, a failing Run,
# Database Create with buffered logging, Exit.
start qvdemo
shows "Query-language" && echo "main menu shown"
keys s
shows "Current connection:" && grep -F -A1 "Current connection:" screen.txt
keys '!'
keys -l 'echo hi >bang.txt'
keys Enter
shows "Press RETURN" && keys Enter
shows "Query-language" && echo "back at the main menu after the shell: $(cat bang.txt)"
keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l 'select name from member order by name;'
keys Escape
shows "Run" && keys r
shows "Tomas Ekberg" && echo "Run shows the rows"
keys n
shows "NEW" && keys -l 'select nosuch from member;'
keys Escape
shows "Run" && keys r
shows "217" && echo "the failing statement shows its error"
keys Enter
shows "MODIFY" && echo "Modify comes first after the failure"
keys Escape
shows "Use-editor" && keys e
shows "Query-language" && keys t
shows "Alter" && keys d
keys -l sampler
keys Enter
shows "Yes" && keys y
shows "The table was dropped." && echo "the drop is reported"
keys e
shows "Query-language" && keys c
shows "Disconnect" && keys c
keys -l qvlocal
keys Enter
keys -l tester
keys Enter
keys -l s3cret
t capture-pane -p >password.txt
keys Enter
# A server alone: the database is chosen next.
shows "SELECT DATABASE" && grep -qF -- "- @qvlocal -" screen.txt &&
  echo "connected to qvlocal as tester"
keys -l qvdemo
keys Enter
shows "Disconnect" && grep -qF "qvdemo@qvlocal" screen.txt && echo "qvdemo chosen after the connection"
keys e
grep -c s3cret password.txt qvs/requests.log
shows "Query-language" && keys d
shows "cLose" && keys c
keys -l newdb
keys Enter
shows "Log" && keys l
shows "Buffered-log" && keys b
shows "Dbspace" && keys e
shows "Create-new-database" && keys c
shows "cLose" && keys e
shows "Query-language" && keys e
ended
grep -o "drop table sampler" qvs/requests.log
grep -o "create database 'newdb'.*" qvs/requests.log
t kill-server

# The keystroke script: Query language, Choose q1 (the first answer),
# Output to a new file; the tool ends when the script is used up.
start qvdemo -qcon q1
shows "FILE" && keys -l rows.txt
keys Enter
ended
sed 's/ *$//' rows.txt
t kill-server

# Without a database: Database, Select offers the server's databases.
start
shows "Query-language" && keys d
shows "cLose" && keys s
shows "newdb" && echo "the chooser lists the databases"
keys -l qvdemo
keys Enter
shows "qvdemo@qvlocal" && echo "qvdemo selected"
keys i
shows "dbSpaces" && keys c
shows "(collation)" >/dev/null
t capture-pane -p | sed 's/ *$//' | grep . | head -12
keys e
shows "cLose" && keys e
shows "Query-language" && keys e
ended
t kill-server

# Choose offers the command files of the directory.
start qvdemo
shows "Query-language" && keys q
shows "Use-editor" && keys c
shows "q1" && echo "the chooser lists q1"
keys -l q1
keys Enter
shows "select name from member" && echo "q1 loaded into the buffer"
keys e
shows "Query-language" && keys e
ended
