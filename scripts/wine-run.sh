#!/usr/bin/env bash
# Runs a Windows program under Wine as /usr/lib/wine/wine64 does (same
# arguments, streams and exit code), for the test run: it is the emulator of
# the test programs and the Wine of the end-to-end tests.
#
#   scripts/wine-run.sh PROGRAM.exe [args...]
#
# Under many parallel starts Wine now and then aborts a new process while it
# initialises Wine's own DLLs, before any code of the program ran: the loader
# reports '"WS2_32.dll" failed to initialize, aborting' and the process ends
# with STATUS_DLL_INIT_FAILED (0xc0000142), which wine64 exits with as 66, its
# low byte. Only that start gets another one, up to three starts in all, and
# only when the program wrote nothing to its standard output; every other end,
# a failing test above all, is passed on as it is. The loader's lines are how
# the failure is told apart, so its errors must be shown, as WINEDEBUG of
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

# The DLL that made Wine abort the start, in lower case; nothing when the
# start did not fail that way. Wine's loader writes these two lines:
#   err:module:LdrInitializeThunk "WS2_32.dll" failed to initialize, aborting
#   err:module:LdrInitializeThunk Initializing dlls for L"C:\\x.exe" failed, status c0000142
failed_dll() {
  grep -q 'err:module:LdrInitializeThunk Initializing dlls for .* failed, status c0000142$' "$tmp/err.copy" ||
    return 0
  sed -n 's/.*err:module:LdrInitializeThunk "\([^"]*\)" failed to initialize, aborting$/\1/p' \
    "$tmp/err.copy" | head -n 1 | tr '[:upper:]' '[:lower:]'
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

  [ "$rc" = 66 ] && [ "$start" -lt "$starts" ] && [ ! -s "$tmp/out.copy" ] && [ -z "$signalled" ] ||
    exit "$rc"
  dll=$(failed_dll)
  [ -n "$dll" ] && [[ $dlls == *" $dll "* ]] || exit "$rc"

  echo "wine-run: Wine failed to start $1 ($dll failed to initialize, status c0000142);" \
    "starting it again" >&2
  if [ -n "${VELMORA_WINE_RETRY_LOG:-}" ]; then
    printf '%s %s: %s failed to initialize, started again\n' \
      "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$1" "$dll" >>"$VELMORA_WINE_RETRY_LOG"
  fi
done
