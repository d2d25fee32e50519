#!/usr/bin/env bash
# scripts/wine-session.sh ended by a signal, sent to it alone (kill, a service
# manager) or to its whole process group (Ctrl-C, `timeout`, a closed
# terminal): it ends with 128 + the signal's number and nothing of its prefix
# is left running -- its program, the wineserver, the prefix's services
# (winedevice.exe ...) and its own Xvfb.
#   session_signals_test.sh WINE_SESSION START_PROBE_EXE PREFIX
set -uo pipefail
session=$1
probe=$2
prefix=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-session-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# The processes started for the prefix, found by the WINEPREFIX every one of
# them inherits: "pid command" lines.
prefix_processes() {
  local file p
  for file in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
    p=${file%/environ}
    echo "${p#/proc/} $({ tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null)"
  done
}

# Without a DISPLAY the session starts an Xvfb of its own.
unset DISPLAY

# signal | sent to | exit code
cases=(
  "TERM session 143" "HUP session 129" "INT session 130"
  "TERM group 143" "HUP group 129" "INT group 130"
)
for row in "${cases[@]}"; do
  read -r signal to want <<<"$row"
  signal_name="$signal to the $to"
  rm -f "$work/ready"
  # In a process group of its own, and with INT as it is at a terminal, not
  # ignored as in a background job.
  ( trap - INT QUIT
    exec setsid bash "$session" --prefix "$prefix" -- \
      /usr/lib/wine/wine64 "$probe" wait "Z:$work/ready" ) >"$work/log" 2>&1 &
  pid=$!
  while [ ! -s "$work/ready" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  running=$(prefix_processes)
  for want_running in start_probe.exe winedevice.exe wineserver Xvfb; do
    if ! grep -qF "$want_running" <<<"$running"; then
      echo "FAIL: $signal_name: no $want_running running before the signal:"
      echo "$running"
      cat "$work/log"
      failed=1
    fi
  done

  if [ "$to" = group ]; then kill -s "$signal" -- "-$pid"; else kill -s "$signal" "$pid"; fi
  # Bounded only so that a session that does not stop is cleaned up here.
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $signal_name: the session still runs a minute after the signal"
    pkill -KILL -P "$pid"
    kill -KILL "$pid"
    failed=1
  fi
  wait "$pid"
  rc=$?
  # The kernel may still be finishing the processes the wineserver killed.
  for _ in $(seq 50); do
    left=$(prefix_processes)
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ "$rc" != "$want" ] || [ -n "$left" ]; then
    echo "FAIL: $signal_name: exit code $rc (want $want); left running:"
    echo "${left:-(nothing)}"
    cat "$work/log"
    # Not to be left behind by a failed test either.
    [ -n "$left" ] && kill -KILL $(cut -d' ' -f1 <<<"$left") 2>/dev/null
    failed=1
  else
    echo "ok: $signal_name stops everything of the session, exit code $rc"
  fi
done
exit "$failed"
