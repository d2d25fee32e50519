#!/usr/bin/env bash
# Runs a Windows program under Wine as /usr/lib/wine/wine64 does (same
# arguments, streams and exit code), for the test run: it is the emulator of
# the test programs and the Wine of the end-to-end tests.
#
#   scripts/wine-run.sh PROGRAM.exe [args...]
#
# Under many parallel starts Wine now and then fails to bring a new process
# up, before any code of the program ran, in one of two ways:
# - the loader aborts it while it initialises Wine's own DLLs: it reports
#   '"WS2_32.dll" failed to initialize, aborting' and the process ends with
#   STATUS_DLL_INIT_FAILED (0xc0000142), which wine64 exits with as 66, its
#   low byte;
# - the address of the shared user data is already taken in the new
#   process's address space, so its first thread cannot be set up: Wine
#   reports 'failed to map the shared user data' and wine64 exits with 1.
# Only such a start gets another one, up to three starts in all, and only
# when the program wrote nothing to its standard output; every other end, a
# failing test above all, is passed on as it is. Wine's error lines are how
# the failure is told apart, so they must be shown, as WINEDEBUG of
# scripts/wine-session.sh has them.
#
#   VELMORA_WINE_RETRY_LOG   file that gets one line per repeated start
#   VELMORA_WINE_RETRY_DLLS  the DLLs whose failed start is Wine's (default
#                            ws2_32.dll); a DLL of the program failing its
#                            start is the program's fault and is not repeated
set -uo pipefail

wine=/usr/lib/wine/wine64
starts=3
dlls=" $(echo "${VELMORA_WINE_RETRY_DLLS:-ws2_32.dll}" | tr '[:upper:]' '[:lower:]') "

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-run.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
mkfifo "$tmp/out" "$tmp/err" || exit 1
self=$$
program=
signalled=
pass_on() { signalled=1; [ -z "$program" ] || kill -s "$1" "$program" 2>/dev/null; }
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM
trap 'pass_on HUP' HUP

# Copies one stream of the program through to where it should go and into
# FILE. Killed (a test runner's SIGKILL), this script leaves its folder to the
# copy that ends last, once the program's streams are closed.
copy() { # fifo file
  tee "$2" <"$1"
  case $(ps -o stat= -p "$self" 2>/dev/null) in '' | Z*) rm -rf "$tmp" ;; esac
}

# What made Wine fail the start, as one line for the retry log; nothing when
# the start did not fail in one of Wine's ways. A DLL's failure is reported
# by Wine's loader in these two lines:
#   err:module:LdrInitializeThunk "WS2_32.dll" failed to initialize, aborting
#   err:module:LdrInitializeThunk Initializing dlls for L"C:\\x.exe" failed, status c0000142
# and a taken address in this one:
#   err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018
failed_start() { # exit-code
  local dll status
  case $1 in
    66)
      grep -q 'err:module:LdrInitializeThunk Initializing dlls for .* failed, status c0000142$' \
        "$tmp/err.copy" || return 0
      dll=$(sed -n 's/.*err:module:LdrInitializeThunk "\([^"]*\)" failed to initialize, aborting$/\1/p' \
        "$tmp/err.copy" | head -n 1 | tr '[:upper:]' '[:lower:]')
      [ -n "$dll" ] && [[ $dlls == *" $dll "* ]] && echo "$dll failed to initialize"
      ;;
    1)
      status=$(sed -n 's/.*err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: \([0-9a-f]*\)$/\1/p' \
        "$tmp/err.copy" | head -n 1)
      [ -n "$status" ] && echo "shared user data not mapped (status $status)"
      ;;
  esac
  return 0
}

for ((start = 1; ; start++)); do
  # Both streams reach their readers as they are written; the copies are
  # only looked at when the start failed. This script holds the pipes open
  # (read-write, which does not wait for the other end) until the program
  # has ended, so that neither side's open can hang on the other, even when
  # the program is killed before it got to open its end.
  exec 3<>"$tmp/out" 4<>"$tmp/err"
  copy "$tmp/out" "$tmp/out.copy" 3<&- 4<&- &
  out_tee=$!
  copy "$tmp/err" "$tmp/err.copy" 3<&- 4<&- >&2 &
  err_tee=$!
  # The program goes with this script: a signal to the script is passed on
  # to it, and killed (node's child.kill, ctest's timeout) the script takes
  # it along. In the background only so that a signal is passed on at once.
  ( trap - INT QUIT; exec setpriv --pdeathsig KILL -- "$wine" "$@" ) \
    <&0 >"$tmp/out" 2>"$tmp/err" 3<&- 4<&- &
  program=$!
  while :; do
    rc=0
    wait "$program" || rc=$?
    kill -0 "$program" 2>/dev/null || break
  done
  program=
  exec 3<&- 4<&-
  wait "$out_tee" "$err_tee"

  [ "$start" -lt "$starts" ] && [ ! -s "$tmp/out.copy" ] && [ -z "$signalled" ] || exit "$rc"
  failure=$(failed_start "$rc")
  [ -n "$failure" ] || exit "$rc"

  echo "wine-run: Wine failed to start $1 ($failure); starting it again" >&2
  if [ -n "${VELMORA_WINE_RETRY_LOG:-}" ]; then
    printf '%s %s: %s, started again\n' \
      "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$1" "$failure" >>"$VELMORA_WINE_RETRY_LOG"
  fi
done
