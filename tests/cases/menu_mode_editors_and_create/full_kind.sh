# The full server kind.
. "$SOURCE_DIR/tests/menu_tmux.sh"
DALVQNOIGN=1 "$DALVQ" - "$SOURCE_DIR/data/demo/qvdemo.sql" >load.out 2>load.err || exit 1
export DBEDIT="sh $PWD/fake-editor.sh"

echo "-- the editors"
start qvdemo
shows "Query-language" && keys q
shows "Use-editor" && keys n
shows "NEW" && keys -l 'select name, nosuch from member;'
keys Escape
shows "Run" && keys r
shows "217" && keys m
shows "MODIFY" && echo "built-in editor cursor at $(t display -p '#{cursor_x},#{cursor_y}')"
keys Escape
shows "Use-editor" && keys r
shows "217" && keys u
shows "email from member" && echo "the editor changed the buffer"
cat argv.txt
cat seen.txt
keys r
shows "Tomas Ekberg" && echo "Run shows the rows"
keys s
shows "SAVE" && keys -l loan
keys Enter
shows "loan" >/dev/null
keys o
shows "Printer" && keys n
shows "FILE" && keys -l out.txt
keys Enter
shows "Use-editor" && keys e
shows "Query-language" && keys e
ended
t kill-server
echo "loan.sql:"
cat loan.sql
echo "out.txt:"
sed 's/ *$//' out.txt

echo "-- Database Create, every logging choice"
start
shows "Query-language" && keys d
# Create NAME [LOG-KEY]: the name, the log choice when given, Create.
create() {
  shows "cLose" && keys c
  keys -l "$1"
  keys Enter
  if [ $# -gt 1 ]; then
    shows "Dbspace" && keys l
    shows "Buffered-log" && keys "$2"
  fi
  shows "Dbspace" && keys e
  shows "Create-new-database" && keys c
}
create db_none
create db_nolog n
create db_log l
create db_buf b
create db_ansi a
# The dbspace chooser offers the root dbspace.
shows "cLose" && keys c
keys -l db_space
keys Enter
shows "Dbspace" && keys d
shows "rootdbs" && keys Enter
shows "Dbspace" && keys l
shows "Buffered-log" && keys b
shows "Dbspace" && keys e
shows "Create-new-database" && keys c
shows "cLose" && keys e
shows "Query-language" && keys e
ended
grep -o "create database '.*" qvs/requests.log
