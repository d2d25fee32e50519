#!/usr/bin/env bash
# Stops the object server that start.sh started in STATE_DIR.
set -uo pipefail
state=${1:?usage: stop.sh STATE_DIR}
[ -f "$state/pid" ] || exit 0
pid=$(cat "$state/pid")
kill "$pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
rm -f "$state/pid" "$state/port"
exit 0
