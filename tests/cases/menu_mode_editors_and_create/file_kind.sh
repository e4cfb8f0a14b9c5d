# The file-based server kind: logging with a log file, ANSI mode, and ANSI
# refused without a log file.
. "$SOURCE_DIR/tests/menu_tmux.sh"
# The log files in a directory of a short path: the prompt takes 49 bytes.
logs=$(mktemp -d /tmp/vqlogXXXXXX) || exit 1
trap 'rm -rf "$logs"; t kill-server 2>/dev/null' EXIT
echo "-- Database Create on the file-based kind"
start
shows "Query-language" && keys d
shows "cLose" && keys c
keys -l vq_log
keys Enter
shows "ANSI" && keys l
shows "Yes" && keys y
keys -l "$logs/vq_log.log"
keys Enter
shows "ANSI" && keys e
shows "Create-new-database" && keys c
shows "cLose" && keys c
keys -l vq_ansi
keys Enter
shows "ANSI" && keys a
shows "Yes" && keys y
keys -l "$logs/vq_ansi.log"
keys Enter
shows "ANSI" && keys e
shows "Create-new-database" && keys c
shows "cLose" && keys c
keys -l vq_refused
keys Enter
shows "ANSI" && keys a
shows "Yes" && keys y
keys C-c
shows "ANSI" && keys e
shows "Create-new-database" && keys c
shows "32408" && echo "ANSI mode without a log file is refused"
keys e
shows "Discard-new-database" && keys d
shows "cLose" && keys e
shows "Query-language" && keys e
ended
grep -o "create database 'vq.*" qvs/requests.log | sed "s|$logs|LOGS|g"
