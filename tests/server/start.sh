#!/usr/bin/env bash
# Starts the local object server in the background for a test run.
#   start.sh STATE_DIR    writes STATE_DIR/port and STATE_DIR/pid
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
state=${1:?usage: start.sh STATE_DIR}
if [ ! -d "$here/node_modules/s3rver" ]; then
  echo "object server: s3rver is not installed; run scripts/setup.sh (npm ci in tests/server)" >&2
  exit 1
fi
mkdir -p "$state"
if [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
  kill "$(cat "$state/pid")" 2>/dev/null || true
  sleep 0.5
fi
rm -rf "$state/data" "$state/port" "$state/pid"
# Its own session and no inherited descriptors, so the caller does not wait on it.
setsid node "$here/server.js" --dir "$state/data" --port-file "$state/port" \
  </dev/null >"$state/server.log" 2>&1 &
echo $! >"$state/pid"
for _ in $(seq 200); do
  [ -s "$state/port" ] && { echo "object server on 127.0.0.1:$(cat "$state/port")"; exit 0; }
  kill -0 "$(cat "$state/pid")" 2>/dev/null || break
  sleep 0.1
done
echo "object server did not start:" >&2
cat "$state/server.log" >&2
exit 1
