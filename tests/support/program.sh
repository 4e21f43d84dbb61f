# shellcheck shell=bash
# Starting the program from a test script, and ending it within a bounded time. Sourced by the
# start-up tests and the package check.

# start_program OUT ERR COMMAND [ARGUMENT...]: starts COMMAND in the background, in a process group
# of its own that its web processes join, with its output in the files OUT and ERR and no standard
# input, and sets `started` to its process id (which is also the group's). setsid runs the command
# in place, as a background job of a script is no group leader.
start_program() {
  local out=$1 err=$2
  shift 2
  setsid "$@" </dev/null >"$out" 2>"$err" &
  # shellcheck disable=SC2034 # read by the scripts that source this file
  started=$!
}

# running PID: the process is there and has not ended. A child that ended and was not yet waited
# for still answers `kill -0`; it does not count here.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# group_running GROUP: some process of the process group has not ended.
group_running() {
  ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# stop_program PID [SECONDS]: asks the program to end (TERM, as a logout does: it closes its
# window and saves), waits up to SECONDS (10) for its whole process group, then kills what is left
# of the group. Says so on standard output and returns 1 when the program had to be killed.
stop_program() {
  local pid=$1 limit=${2:-10} waited=0
  kill -TERM "$pid" 2>/dev/null
  while group_running "$pid" && [ "$waited" -lt $((limit * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  local killed=0
  if group_running "$pid"; then
    killed=1
    echo "the program (process group $pid) did not end within $limit seconds of TERM; killed:"
    ps -e -o pgid=,pid=,stat=,args= | awk -v group="$pid" '$1 == group { $1 = ""; print " " $0 }'
  fi
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return "$killed"
}
