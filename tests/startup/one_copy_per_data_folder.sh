#!/usr/bin/env bash
# One running copy per data folder. A first copy runs without a session bus (as in a bare X
# session) and with GTK's interactive debugging asked for in its environment; a second start on
# the same folder, also without a bus, says plainly that Nestlane is already running, fails, and
# changes no file; the first copy stays up, with no inspector window. With a session bus (CTest
# gives the test one of its own, so no copy of another test is on it), a second start hands over to
# the first copy (GApplication) and ends at once.
set -u
program=$1 home=$2
# shellcheck source=../support/program.sh
source "$(dirname "$0")/../support/program.sh"
rm -rf "$home" && mkdir -p "$home"
data="$home/data/app.nestlane.Nestlane"
mkdir -p "$data"
# Records that a second copy must leave as they are.
printf '{"sites":[{"name":"Kids","url":"https://kids.example/","domain":"kids.example"}]}\n' >"$data/nestlane.json"
printf '{"%s":{"seconds":{"kids.example":60}}}\n' "$(date +%F)" >"$data/usage.json"

no_bus=(env DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus")
start_program "$home/first.out" "$home/first.err" "${no_bus[@]}" GTK_DEBUG=interactive "$program"
first=$started
# A copy that does not end on TERM fails the test (after it is killed), as it would hold up a logout.
trap 'stop_program "$first" || exit 1' EXIT
for _ in $(seq 1 100); do
  xdotool search --name '^Nestlane$' >/dev/null 2>&1 && break
  running "$first" || break
  sleep 0.2
done
if ! xdotool search --name '^Nestlane$' >/dev/null 2>&1; then
  echo "the first copy showed no window"; cat "$home/first.err"; exit 1
fi
snapshot() { (cd "$data" && ls -A && sha256sum nestlane.json usage.json && stat -c '%n %Y' nestlane.json usage.json); }
# The first copy's webviews make their folders as they start: wait until the folder is settled.
before=$(snapshot)
for _ in $(seq 1 40); do
  sleep 0.5
  now=$(snapshot)
  [ "$now" = "$before" ] && break
  before=$now
done

"${no_bus[@]}" timeout 30 "$program" >"$home/second.out" 2>"$home/second.err"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
  echo "the second copy did not end with a failure (status $status)"; cat "$home/second.err"; exit 1
fi
if ! grep -q "Nestlane is already running" "$home/second.err"; then
  echo "the second copy did not say why it ended:"; cat "$home/second.err"; exit 1
fi
after=$(snapshot)
if [ "$before" != "$after" ]; then
  echo "the data folder changed:"; diff <(echo "$before") <(echo "$after"); exit 1
fi
if ! running "$first"; then
  echo "the first copy ended"; cat "$home/first.err"; exit 1
fi
if [ "$(xdotool search --onlyvisible --name '^Nestlane$' 2>/dev/null | wc -l)" -ne 1 ]; then
  echo "not exactly one Nestlane window"; exit 1
fi
if xdotool search --name 'Inspector' >/dev/null 2>&1; then
  echo "an inspector window opened"; exit 1
fi

# With a session bus: a second start asks the first copy to show its window, and ends.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  stop_program "$first" || exit 1
  start_program "$home/bus-first.out" "$home/bus-first.err" "$program"
  first=$started
  for _ in $(seq 1 100); do
    xdotool search --name '^Nestlane$' >/dev/null 2>&1 && break
    running "$first" || break
    sleep 0.2
  done
  if ! xdotool search --name '^Nestlane$' >/dev/null 2>&1; then
    echo "with a session bus the first copy showed no window"; cat "$home/bus-first.err"; exit 1
  fi
  timeout 30 "$program" >"$home/bus-second.out" 2>"$home/bus-second.err"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "with a session bus the second start failed (status $status)"; cat "$home/bus-second.err"; exit 1
  fi
  if [ "$(xdotool search --onlyvisible --name '^Nestlane$' 2>/dev/null | wc -l)" -ne 1 ] || ! running "$first"; then
    echo "with a session bus there is not exactly the first copy's window"; exit 1
  fi
  # A logout may come right after a second start handed over, before the first copy has acted on
  # the hand-over (the second start does not wait for that): the signal still ends the first copy,
  # and the late hand-over opens no new window.
  timeout 30 "$program" >"$home/bus-third.out" 2>"$home/bus-third.err"
  if ! stop_program "$first"; then
    echo "a TERM right after a hand-over did not end the first copy"; exit 1
  fi
else
  echo "no session bus here: the hand-over to a first copy on the bus is not checked"
fi
echo "ok: one copy per data folder"
