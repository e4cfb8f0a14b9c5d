#!/bin/sh
# The dynamic symbol table of the library defines exactly the exported names.
set -e
lib=$1
want=$2
got=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected=$(sort "$want")
if [ "$got" != "$expected" ]; then
  echo "exported names differ:"
  printf '%s\n' "$got" > "${TMPDIR:-/tmp}/qvrn_got.$$"
  printf '%s\n' "$expected" | diff - "${TMPDIR:-/tmp}/qvrn_got.$$" || true
  rm -f "${TMPDIR:-/tmp}/qvrn_got.$$"
  exit 1
fi
