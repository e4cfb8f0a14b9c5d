# Helpers of the whole-program cases that drive the tool in a pane of a
# private tmux server (80 x 25), sourced from a case's directory: start
# (the tool with its arguments; its exit status goes to ./rc), keys
# (send-keys), shows (waits for a text, else prints the screen) and ended
# (waits for the exit status and prints it).
set -u
unset TMUX
export TMUX_TMPDIR="$PWD" CLIENT_LOCALE=en_us.utf8
printf 'set -g remain-on-exit on\nset -g status off\nset -g default-terminal tmux-256color\n' \
  >tmux.conf
sock=dalvq-case-$$
t() { tmux -u -L "$sock" -f "$PWD/tmux.conf" "$@"; }
trap 't kill-server 2>/dev/null' EXIT
trap 'exit 1' INT TERM HUP

# Waits (up to 20 s) until the pane shows the text; else prints the screen.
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
# Waits until the tool has ended and prints its exit status.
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
start() {
  t new-session -d -x 80 -y 25 -c "$PWD" "sh -c '\"\$DALVQ\" $*; echo \$? >rc'"
}
keys() { t send-keys "$@"; }
