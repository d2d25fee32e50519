#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example: -R Config, -L e2e); its exit code
# is the script's.
#
#   VELMORA_BUILD_DIR   build folder (default: build/)
#   VELMORA_NO_SETUP=1  skip scripts/setup.sh (machine already prepared)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"
build=$VELMORA_BUILD_DIR

[ "${VELMORA_NO_SETUP:-}" = 1 ] || bash "$here/setup.sh"
bash "$here/build.sh"
jobs=$(nproc)

# Under many parallel starts Wine now and then fails to bring a process up at
# all ("WS2_32.dll failed to initialize", status c0000142, or "failed to map
# the shared user data") before any test code runs. scripts/wine-run.sh,
# through which the tests start every program under Wine, starts such a
# process again and notes it here; a test that really fails is not run again.
retries=$build/wine-start-retries.log
: >"$retries"
export VELMORA_WINE_RETRY_LOG=$retries

# In the background, so that a signal to this script reaches the session at
# once, which stops the tests and everything it started.
( trap - INT QUIT; exec bash "$here/wine-session.sh" --prefix "$build/wine-prefix" -- \
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" "$@" ) <&0 &
session=$!
trap 'kill -s INT "$session" 2>/dev/null' INT
trap 'kill -s TERM "$session" 2>/dev/null' TERM
trap 'kill -s HUP "$session" 2>/dev/null' HUP
while :; do
  rc=0
  wait "$session" || rc=$?
  # A signal ends the wait early; the session's own end is what counts.
  kill -0 "$session" 2>/dev/null || break
done

# The object servers run in sessions of their own, so a run cut short by a
# signal never reached the fixtures that stop them: stop what is left.
for pid_file in "$build"/*/pid; do
  state=$(dirname "$pid_file")
  [ -f "$state/server.log" ] && bash "$here/../tests/server/stop.sh" "$state"
done

echo "Wine start failures started again: $(wc -l <"$retries") (listed in $retries)"
exit "$rc"
