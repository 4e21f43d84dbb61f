#!/usr/bin/env bash
# The records service as installed copies meet it: root, on a system bus (one of the test's own,
# with a configuration written here), started by bus activation, called by two ordinary accounts.
# The bus enforces the package's own bus policy on top of a deny-by-default base like the system
# bus's. Checks that only root may own the service's name, that neither account reaches the
# other's records, that a restart of the service gives no
# new PIN tries, that seconds can only be added, that the records are root's alone (folders 0700,
# files 0600), that the administrator's reset empties one account, that the week's time rules
# are each account's own, go by the service's clock, and are guarded by the PIN like the rest, and
# that an administrator's policy rules both accounts, fails closed and is read afresh without a
# restart. Its folder is the test's own and starts empty: everything before it runs without one.
#
# Usage: two_accounts.sh SERVICE_PROGRAM BUS_POLICY
set -euo pipefail
service=$(realpath "$1")
policy=$(realpath "$2")
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the records service test needs root (the service runs as root, a second account is made with useradd)"
  exit 77
fi
for tool in dbus-daemon gdbus useradd userdel runuser; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

dir=$(mktemp -d)
chmod 755 "$dir"
made=()
bus_pid=
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  pkill -f "^$service --records-dir $dir/records" 2>/dev/null || true
  for user in "${made[@]}"; do userdel "$user" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

parent=nestlane-test-parent
other=nestlane-test-other
for user in "$parent" "$other"; do
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    made+=("$user")
  fi
done
parent_uid=$(id -u "$parent")
other_uid=$(id -u "$other")

mkdir "$dir/services"
cat >"$dir/services/app.nestlane.Records.service" <<CONF
[D-BUS Service]
Name=app.nestlane.Records
Exec=$service --records-dir $dir/records --policy-dir $dir/policy
CONF
# The administrator's policy folder, as /etc/nestlane: root's, 0755; empty until the policy part.
mkdir -m 755 "$dir/policy"
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>$policy</include>
</busconfig>
CONF
bus_pid=$(dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid 2>/dev/null)
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
[ -S "$dir/bus" ] || fail "the test bus did not start"

# call USER METHOD ARGS...: the method's answer on standard output, or the bus error's text.
call() {
  local user=$1 method=$2
  shift 2
  runuser -u "$user" -- env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" \
    gdbus call --system --dest app.nestlane.Records --object-path /app/nestlane/Records \
    --method "app.nestlane.Records1.$method" -- "$@" 2>&1 || true
}
expect() { # expect WHAT PATTERN TEXT
  grep -q -- "$2" <<<"$3" || fail "$1: expected $2, got: $3"
}
restart_service() {
  pkill -f "^$service --records-dir $dir/records" || fail "the service was not running"
  for _ in $(seq 100); do pgrep -f "^$service --records-dir $dir/records" >/dev/null || break; sleep 0.05; done
}

# The package's policy: an ordinary account may call the service but not take its name.
expect "an account takes the name" "AccessDenied" "$(runuser -u "$other" -- env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" \
  gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.RequestName app.nestlane.Records 4 2>&1 || true)"
expect "an account calls" '"sites"' "$(call "$other" GetSettings)"
expect "another interface of the service" "AccessDenied" "$(runuser -u "$other" -- env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" \
  gdbus call --system --dest app.nestlane.Records --object-path /app/nestlane/Records \
  --method org.freedesktop.DBus.Properties.GetAll app.nestlane.Records1 2>&1 || true)"
echo "ok: the bus policy lets accounts call the service and nothing more"

# Two accounts, two lists.
expect "first PIN" "^()$" "$(call "$parent" SetFirstPin 1111)"
expect "add a site" "kids.example" "$(call "$parent" AddSite 1111 "" kids.example false)"
expect "the other account's list" '"sites": \[\]' "$(call "$other" GetSettings)"
expect "the other account's PIN check" "Error.pin_not_set" "$(call "$other" CheckPin 1111)"
expect "the other account's own PIN" "^()$" "$(call "$other" SetFirstPin 2222)"
expect "the other account removes" "^()$" "$(call "$other" RemoveSite 2222 kids.example)"
expect "the other account adds" "games.example" "$(call "$other" AddSite 2222 "" games.example false)"
settings=$(call "$parent" GetSettings)
expect "the parent's list kept" "kids.example" "$settings"
grep -q "games.example" <<<"$settings" && fail "the other account's site reached the parent's list"
grep -q 'argon2' <<<"$settings" && fail "the PIN hash left the service"
echo "ok: two accounts, two lists; the PIN hash stays in the service"

# Wrong PINs across restarts of the service: the fifth locks, and a restart gives no new tries.
for attempt in 1 2 3 4; do
  expect "wrong PIN $attempt" "Error.pin_wrong" "$(call "$parent" CheckPin 9999)"
  restart_service
done
expect "the fifth wrong PIN" "Error.pin_locked" "$(call "$parent" CheckPin 9999)"
restart_service
expect "locked after a restart" "Error.pin_locked" "$(call "$parent" CheckPin 1111)"
expect "seconds left of the lock-out" "uint32 [1-6][0-9]*)" "$(call "$parent" GetSettings)"
echo "ok: the lock-out outlives restarts of the service"

# A script that goes on guessing: after the ninth wrong PIN in a row it waits four hours, and a
# restart of the service does not shorten that. (The first waits are set down in the lock-out
# file, as root, as if they had passed: eight wrong tries, none in force.)
printf '{"wrong_tries":8,"locked_until":null}' >"$dir/records/$parent_uid/lockout.json"
expect "the ninth wrong PIN" "Error.pin_locked" "$(call "$parent" CheckPin 9999)"
expect "four hours to wait" "uint32 14[34][0-9][0-9])" "$(call "$parent" GetSettings)"
restart_service
expect "still four hours after a restart" "uint32 14[34][0-9][0-9])" "$(call "$parent" GetSettings)"
expect "the right PIN waits too" "Error.pin_locked" "$(call "$parent" CheckPin 1111)"
grep -q '"wrong_tries":9' "$dir/records/$parent_uid/lockout.json" || fail "the count: $(cat "$dir/records/$parent_uid/lockout.json")"
printf '{"wrong_tries":9,"locked_until":null}' >"$dir/records/$parent_uid/lockout.json"
expect "the right PIN ends the count" "^()$" "$(call "$parent" CheckPin 1111)"
echo "ok: the ninth wrong PIN waits four hours, across a restart"

# Seconds: only added, in small steps.
expect "add seconds" "^()$" "$(call "$parent" AddSeconds kids.example 10)"
expect "too many at once" "InvalidArgs" "$(call "$parent" AddSeconds kids.example 4294967295)"
expect "more than a minute" "InvalidArgs" "$(call "$parent" AddSeconds kids.example 61)"
grep -q '"kids.example":10' "$dir/records/$parent_uid/usage.json" || fail "the ledger: $(cat "$dir/records/$parent_uid/usage.json")"
echo "ok: seconds are only added"

# Root's alone: the folders 0700, the files 0600; another account cannot read them.
[ "$(stat -c '%U %a' "$dir/records")" = "root 700" ] || fail "the records folder is $(stat -c '%U %a' "$dir/records")"
while read -r path; do
  want="root 600"
  [ -d "$path" ] && want="root 700"
  [ "$(stat -c '%U %a' "$path")" = "$want" ] || fail "$path is $(stat -c '%U %a' "$path")"
done < <(find "$dir/records" -mindepth 1)
[ -f "$dir/records/$parent_uid/nestlane.json" ] && [ -f "$dir/records/$other_uid/nestlane.json" ] || fail "one folder per account"
runuser -u "$parent" -- cat "$dir/records/$parent_uid/nestlane.json" >/dev/null 2>&1 && fail "the account read its own records file"
echo "ok: the records are root's alone"

# The parent's settings file as an earlier version kept it at home (PIN 1111, kids.example).
old_settings=$(cat "$dir/records/$parent_uid/nestlane.json")

# The administrator's reset empties one account, and only that one.
"$service" --records-dir "$dir/records" --reset "$parent" >/dev/null || fail "the reset failed"
expect "after the reset" '"pin_hash": null' "$(call "$parent" GetSettings)"
expect "the other account after the reset" "games.example" "$(call "$other" GetSettings)"
if "$service" --records-dir "$dir/records" --reset no-such-account-here 2>/dev/null; then fail "reset of an unknown account"; fi
echo "ok: the reset"

# An earlier version's records, handed over once: taken while the service holds nothing for the
# account, refused once it holds a PIN, and refused when they are not valid records.
expect "invalid settings" "Error.import_invalid" "$(call "$parent" Import '{"sites":' '')"
expect "settings without a PIN" "Error.import_invalid" "$(call "$parent" Import '{"sites":[]}' '')"
expect "the import" "^()$" "$(call "$parent" Import "$old_settings" "{\"2026-12-01\":{\"seconds\":{\"kids.example\":600},\"blocked\":{}}}")"
expect "the imported list" "kids.example" "$(call "$parent" GetSettings)"
expect "the imported PIN" "^()$" "$(call "$parent" CheckPin 1111)"
grep -q '"kids.example":600' "$dir/records/$parent_uid/usage.json" || fail "the imported ledger"
expect "a second import" "Error.import_refused" "$(call "$parent" Import "$old_settings" '')"
expect "an import over the other account's records" "Error.import_refused" "$(call "$other" Import "$old_settings" '')"
expect "the other account keeps its list" "games.example" "$(call "$other" GetSettings)"
echo "ok: an earlier version's records are taken once, and only into an empty account"

# answers USER: each line of standard input is "ANSWER METHOD ARGUMENTS...", one call and the
# error it must get (the arguments hold no spaces; JSON and "" go to gdbus as they are).
answers() {
  local user=$1 want method rest
  local -a args
  while read -r want method rest; do
    read -ra args <<<"$rest"
    expect "$user: $method $rest" "Error.$want" "$(call "$user" "$method" "${args[@]}" </dev/null)"
  done
}

# The week's time rules, each account's own. The parent caps a site of its own (one no ledger has
# counted) and shuts the hours around the present moment, every day of the week; the other
# account limits its days. The service reads the hour from its own clock, which the script
# shares: the hours open an hour from now and close two hours from now, or, late in the evening,
# they closed an hour ago, so a slow run or midnight on the way still finds them shut.
now=$(date +%H:%M)
minutes=$((10#${now%:*} * 60 + 10#${now#*:}))
if [ "$minutes" -le $((22 * 60)) ]; then start=$((minutes + 60)); else start=$((minutes - 120)); fi
from=$(printf '%02d:%02d' $((start / 60)) $((start % 60)))
to=$(printf '%02d:%02d' $(((start + 60) / 60)) $(((start + 60) % 60)))
shut=
for day in mon tue wed thu fri sat sun; do shut+="\"$day\":{\"from\":\"$from\",\"to\":\"$to\"},"; done
shut="{${shut%,}}"
expect "a site of the parent's" "learn.example" "$(call "$parent" AddSite 1111 "" learn.example false)"
expect "a site's cap" "^()$" "$(call "$parent" SetSiteLimit 1111 learn.example 20)"
expect "a site's grant" "^()$" "$(call "$parent" GrantTime 1111 site learn.example 5)"
expect "the hours" "^()$" "$(call "$parent" SetHours 1111 "$shut")"
expect "the other account's limits" "^()$" "$(call "$other" SetWeekdayLimits 2222 \
  '{"mon":45,"tue":45,"wed":45,"thu":45,"fri":45,"sat":45,"sun":45}')"
expect "the other account's grant" "^()$" "$(call "$other" GrantTime 2222 limit "" 15)"
expect "the other account's day" \
  '"secondsLeft":3600,"rule":"limit","limitLeft":3600,"hoursLeft":null,"hoursEnd":null,"siteLeft":null,"siteKey":null,"opens":null,"sites":\[\]}' \
  "$(call "$other" TimeState "")"
verdict=$(call "$parent" TimeState learn.example)
expect "the parent's hours, by the service's clock ($now, open $from to $to)" \
  '"secondsLeft":0,"rule":"hours","limitLeft":null,"hoursLeft":0,' "$verdict"
expect "when the parent's hours open" "\"opens\":{[^}]*\"time\":\"$from\"}" "$verdict"
expect "the parent's capped site" '"siteLeft":1500,"siteKey":"learn.example",.*"sites":\[\["learn.example",1500\]\]' "$verdict"
expect "the hours lifted" "^()$" "$(call "$parent" SetHours 1111 '{}')"
expect "the time back" '"secondsLeft":1500,"rule":"site","limitLeft":null,"hoursLeft":null,' \
  "$(call "$parent" TimeState learn.example)"
echo "ok: each account's time rules are its own, and the hours go by the service's clock"

# Values out of range are refused, after the PIN is checked, and change nothing; nor does a
# wrong PIN, which counts on these methods as on any other, a value out of range or not: the
# fifth wrong try locks, and then the right PIN waits too. The other account is not held up.
kept=$(cat "$dir/records/$parent_uid/nestlane.json")
answers "$parent" <<'CALLS'
limit_invalid SetWeekdayLimits 1111 {"mon":4}
limit_invalid SetWeekdayLimits 1111 {"sun":721}
limit_invalid SetWeekdayLimits 1111 mon=60
hours_invalid SetHours 1111 {"mon":{"from":"20:00","to":"07:00"}}
hours_invalid SetHours 1111 {"tue":{"from":"07:00","to":"07:00"}}
hours_invalid SetHours 1111 {"sat":{"from":"07:00","to":"24:01"}}
limit_invalid SetSiteLimit 1111 learn.example 4
limit_invalid SetSiteLimit 1111 learn.example 721
limit_invalid GrantTime 1111 limit "" 241
limit_invalid GrantTime 1111 site learn.example 0
InvalidArgs GrantTime 1111 weekly "" 10
pin_wrong SetWeekdayLimits 9999 {"mon":60}
pin_wrong SetHours 9999 {"mon":{"from":"20:00","to":"07:00"}}
pin_wrong SetSiteLimit 9999 learn.example 30
pin_wrong GrantTime 9999 site learn.example 10
pin_locked GrantTime 9999 hours "" 10
pin_locked SetHours 1111 {}
CALLS
[ "$(cat "$dir/records/$parent_uid/nestlane.json")" = "$kept" ] || fail "a refused call changed the parent's settings"
expect "the other account while the parent's PIN is locked" "^()$" "$(call "$other" SetSiteLimit 2222 games.example 10)"
expect "the other account's capped site" '"sites":\[\["games.example",600\]\]' "$(call "$other" TimeState games.example)"
echo "ok: the time rules refuse values out of range and wrong PINs, and the lock-out is one account's"

# An administrator's policy over both accounts, written as root into the folder the service was
# started with, and read afresh by the same process. (The parent's PIN was locked above: the
# lock-out file is set back, as if its minute had passed.)
pid=$(pgrep -f "^$service --records-dir $dir/records") || fail "the service is not running"
printf '{"wrong_tries":0,"locked_until":null}' >"$dir/records/$parent_uid/lockout.json"
admin_hash=$(echo 4321 | "$service" --hash-pin) || fail "--hash-pin"
# write_policy MODE: standard input as the policy file, put in place as an editor saves it.
write_policy() {
  (umask 077 && cat >"$dir/policy/policy.json.new")
  chmod "$1" "$dir/policy/policy.json.new"
  mv -f "$dir/policy/policy.json.new" "$dir/policy/policy.json"
}
write_policy 600 <<JSON
{"version": 1,
 "sites": [{"name": "School", "url": "https://school.example/"}],
 "blocked": ["games.example"],
 "pin": "$admin_hash"}
JSON
for user in "$parent" "$other"; do
  settings=$(call "$user" GetSettings)
  expect "$user: the managed site" '"domain": "school.example",[^}]*"managed": true' "$settings"
  grep -q "argon2" <<<"$settings" && fail "$user: the administrator's PIN hash left the service"
done
grep -q "games.example" <<<"$(call "$other" GetSettings)" && fail "the other account's own site beneath a blocked domain is shown"
expect "a blocked host with the parent's PIN" "Error.site_not_allowed" "$(call "$parent" AddSite 1111 "" play.games.example false)"
expect "the policy as the interface sees it" '"sites":\["school.example"\],"blocked":\["games.example"\],.*"pin":true' \
  "$(call "$parent" GetPolicy)"
for user in "$parent" "$other"; do
  expect "$user: the administrator's PIN" "^()$" "$(call "$user" SetDailyLimit 4321 25)"
  expect "$user: the limit it set" '"daily_limit": 25' "$(call "$user" GetSettings)"
done
echo "ok: the policy's sites and blocked hosts rule both accounts, and its PIN opens each"

# A policy that cannot be used stops every call, reads and the ledger too, until it is mended.
chmod 666 "$dir/policy/policy.json"
answers "$parent" <<'CALLS'
policy_invalid GetSettings
policy_invalid AddSeconds kids.example 10
policy_invalid CheckPin 1111
CALLS
answers "$other" <<'CALLS'
policy_invalid TimeState ""
CALLS
chmod 600 "$dir/policy/policy.json"
expect "the policy mended" "school.example" "$(call "$other" GetSettings)"
write_policy 644 <<'JSON'
{"version": 1, "time": {"daily_limit": 4}}
JSON
expect "a value out of range" "Error.policy_invalid" "$(call "$other" GetSettings)"
echo "ok: an invalid policy is refused with every call"

# A new policy takes effect at the next call, in the same process; without one, nothing is left.
write_policy 644 <<'JSON'
{"version": 1, "sites": [{"url": "library.example"}], "search": "off"}
JSON
settings=$(call "$parent" GetSettings)
expect "the new policy's site" '"domain": "library.example"' "$settings"
grep -q "school.example" <<<"$settings" && fail "the earlier policy's site stayed"
expect "search fixed off" "Error.setting_managed" "$(call "$parent" SetSearchEnabled 1111 true)"
expect "the administrator's PIN of the earlier policy" "Error.pin_wrong" "$(call "$parent" CheckPin 4321)"
rm "$dir/policy/policy.json"
expect "no policy" "^('null',)$" "$(call "$parent" GetPolicy)"
expect "the own site beneath the once blocked domain" "games.example" "$(call "$other" GetSettings)"
[ "$(pgrep -f "^$service --records-dir $dir/records")" = "$pid" ] || fail "the service was restarted"
echo "ok: a new policy takes effect without a restart"
