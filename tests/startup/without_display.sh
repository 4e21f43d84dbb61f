#!/usr/bin/env bash
# With no display the program must say why on standard error, print nothing else, and fail; also
# on a machine without a graphics processor (software GL asked for), where it sets up GTK's
# renderer before starting GTK.
set -u
program=$1
stdout=$(mktemp) stderr=$(mktemp)
trap 'rm -f "$stdout" "$stderr"' EXIT
for software_gl in "" 1; do
  if [ -n "$software_gl" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u GDK_DEBUG -u GDK_DISABLE LIBGL_ALWAYS_SOFTWARE=1 "$program" >"$stdout" 2>"$stderr"
  else
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$stdout" 2>"$stderr"
  fi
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
done
echo "ok: status $status, $(cat "$stderr")"
