# Shell helper, to be sourced by a case's script: the tool in a pane of a
# private tmux server (80 x 25), typed at with send-keys, read back with
# capture-pane.
#
#   tmux_begin NAME       a private server (socket NAME-PID), killed on exit
#   tmux_start ARGS...    "$DALVQ" ARGS in a new pane; its exit status goes to ./rc
#   shows TEXT            waits (up to 20 s) until the pane shows TEXT; else
#                         prints "never shown: TEXT" and the screen, and fails
#   ended                 waits until the tool has ended; prints its exit status
#   keys ARGS...          tmux send-keys ARGS
#   screen                the pane as text, without trailing blanks
#   tmux_end              kills the server
tmux_begin() {
  unset TMUX
  export TMUX_TMPDIR="$PWD"
  printf 'set -g remain-on-exit on\nset -g status off\nset -g default-terminal tmux-256color\n' \
    >tmux.conf
  tmux_socket=$1-$$
  trap 'tmux_end' EXIT
}
t() { tmux -u -L "$tmux_socket" -f "$PWD/tmux.conf" "$@"; }
tmux_end() { t kill-server 2>/dev/null; }
tmux_start() {
  rm -f rc
  t new-session -d -x 80 -y 25 -c "$PWD" "sh -c '\"\$DALVQ\" $*; echo \$? >rc'"
}
keys() { t send-keys "$@"; }
screen() { t capture-pane -p | sed 's/ *$//'; }
shows() {
  i=0
  while [ $i -lt 400 ]; do
    t capture-pane -p >screen.txt 2>/dev/null
    grep -qF -- "$1" screen.txt && return 0
    sleep 0.05
    i=$((i + 1))
  done
  echo "never shown: $1"
  cat screen.txt
  return 1
}
ended() {
  i=0
  while [ $i -lt 400 ]; do
    if [ -s rc ]; then
      echo "exit status $(cat rc)"
      rm -f rc
      return 0
    fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "the tool did not end"
}
