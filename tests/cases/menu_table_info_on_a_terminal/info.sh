# The scenes of one server kind (full or file); each line of standard output
# is one finding. The login name (the owner of everything) is replaced by a
# fixed word.
set -u
demo="$SOURCE_DIR/data/demo/qvdemo.sql"
[ "$1" = file ] && demo=file_demo.sql
DALVQNOIGN=1 "$DALVQ" - "$demo" >load.out 2>load.err || { cat load.out load.err; exit 1; }
if [ "$1" = full ]; then
  DALVQNOIGN=1 "$DALVQ" qvdemo more.sql >load.out 2>load.err || { cat load.out load.err; exit 1; }
fi
export CLIENT_LOCALE=en_us.utf8
. "$SOURCE_DIR/tests/tmux_session.sh"
tmux_begin dalvq-info
login=$(id -un | cut -c1-8)
# The work area and the menu line of the screen shown now; the date of
# today is replaced by a fixed word.
shown() {
  screen | sed -n '1p;6,24p' | grep . |
    sed -E "s/$login *([^ ])/LOGIN \\1/g; s/$login\$/LOGIN/; s#[0-9]{2}/[0-9]{2}/[0-9]{4}#DATE#"
}

if [ "$1" = file ]; then
  # Nine items: the last page of the menu ends with Table and Exit.
  tmux_start qvdemo
  shows "Query-language" && keys t
  shows "Alter" && keys i
  shows "TABLE NAME >>" && keys -l loan
  keys Enter
  shows "INFO - loan:" && keys Left
  shows "Exit" && screen | head -1
  keys e
  shows "Alter" && keys e
  shows "Query-language" && keys e
  ended
  exit 0
fi

# The keyboard: Table, Info, the table picked from the list; Columns,
# Indexes, Privileges, References, Status, Triggers, Constraints, References,
# References; another table and its Fragments; Exit out of every menu.
tmux_start qvdemo
shows "Query-language" && keys t
shows "Alter" && keys i
shows "TABLE NAME >>" && shows "open_loans" && echo "the chooser lists the tables"
keys -l loan
keys Enter
shows "INFO - loan:" && keys c
shows "decimal(6,2)" && shown
keys i
shows "loan_due" && shown
keys p
shows "Alter" && shows "public" && shown
keys r
shows "User          References" && shows "public" && shown
keys s
shows "Date created" && shown
keys g
shows "TRIGGER NAME >>" && shows "loan_fine" && keys Enter
shows "o.member_id)" && shown
keys o
shows "CONSTRAINTS - loan:" && keys r
shows "REFERENCES - loan:" && keys r
shows "r103_7" && shown
keys e
shows "CONSTRAINTS - loan:" && echo "back in the constraints menu"
keys e
shows "INFO - loan:" && echo "back in the table-information menu"
keys t
shows "TABLE NAME >>" && keys -l parted
keys Enter
shows "INFO - parted:" && keys f
shows "part_key >= 10" && shown
keys e
shows "TABLE:" && screen | head -1
keys e
shows "Query-language" && keys e
ended

# The keystroke script: Table, Info, Columns of member (the first answer);
# the table-information menu then waits for the keyboard, and the program
# ends when it is left, the script being used up.
tmux_start qvdemo -tic member
shows "INFO - member:" && shows "char(1)" && shown
keys e
ended
