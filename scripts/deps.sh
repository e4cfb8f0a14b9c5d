#!/bin/sh
# Installs the Debian packages the build needs (or those of the list named
# by the argument, such as deps-fuzz), when they are missing.
set -e
here=$(dirname "$0")
missing=""
for p in $(cat "$here/${1:-deps}.txt"); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq || true
  apt-get install -y -qq $missing
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq || true
  sudo apt-get install -y -qq $missing
else
  echo "missing packages:$missing (install them with apt-get)" >&2
  exit 1
fi
