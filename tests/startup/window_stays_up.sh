#!/usr/bin/env bash
# Starts the real program on the test display, as `make run` does, and checks that a window named
# "Nestlane" appears and is still there a few seconds later, with no settings file written.
set -u
program=$1 home=$2
# shellcheck source=../support/program.sh
source "$(dirname "$0")/../support/program.sh"
rm -rf "$home" && mkdir -p "$home"
start_program "$home/stdout" "$home/stderr" "$program"
pid=$started
# A copy that does not end on TERM fails the test (after it is killed), as it would hold up a logout.
trap 'stop_program "$pid" || exit 1' EXIT
found=""
for _ in $(seq 1 100); do
  found=$(xdotool search --name '^Nestlane$' 2>/dev/null | head -n 1)
  [ -n "$found" ] && break
  running "$pid" || break
  sleep 0.2
done
if [ -z "$found" ]; then
  echo "no window named Nestlane appeared"; cat "$home/stderr"; exit 1
fi
sleep 3
if ! running "$pid"; then
  echo "the program ended early"; cat "$home/stderr"; exit 1
fi
if ! xdotool search --name '^Nestlane$' >/dev/null 2>&1; then
  echo "the window went away"; exit 1
fi
# Every copy (the build tree's, the tarball's, the installed one) finds its content extension.
if grep -q 'content extension' "$home/stderr"; then
  echo "the program did not find its content extension:"; cat "$home/stderr"; exit 1
fi
if [ -e "$home/data/app.nestlane.Nestlane/nestlane.json" ]; then
  echo "a settings file was written before any change"; exit 1
fi
echo "ok: window $found is up"
