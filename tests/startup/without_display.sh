#!/usr/bin/env bash
# With no display the program must say why on standard error, print nothing else, and fail.
set -u
program=$1
stdout=$(mktemp) stderr=$(mktemp)
trap 'rm -f "$stdout" "$stderr"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$stdout" 2>"$stderr"
status=$?
if [ "$status" -eq 0 ]; then
  echo "expected a failure status, got 0"; exit 1
fi
if ! head -n 1 "$stderr" | grep -q '^Nestlane could not start: .\+'; then
  echo "unexpected standard error:"; cat "$stderr"; exit 1
fi
if [ "$(wc -l <"$stderr")" -ne 1 ] || [ -s "$stdout" ]; then
  echo "expected exactly one line on standard error and nothing on standard output:"; cat "$stdout" "$stderr"; exit 1
fi
echo "ok: status $status, $(cat "$stderr")"
