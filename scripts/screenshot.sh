#!/usr/bin/env bash
# Builds the bundle, starts velmora under Wine (on a private virtual display
# unless DISPLAY is set), waits until its window is shown, i.e. after the
# engine's first frame, and saves that window as docs/screenshot.png (or the
# path given as the first argument). velmora is stopped again afterwards.
#
#   VELMORA_BUILD_DIR   build folder (default: build/)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"
build=$VELMORA_BUILD_DIR

if [ "${1:-}" = --inside-session ]; then
  out=$2
  bundle=$build/bundle
  log=$(mktemp)
  cd "$bundle"
  /usr/lib/wine/wine64 "$bundle/velmora.exe" >"$log" 2>&1 &
  pid=$!
  stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$log"; }
  trap stop EXIT
  # Ended by a signal, velmora is stopped all the same.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  id=
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { echo "screenshot: velmora ended early:" >&2; cat "$log" >&2; exit 1; }
    for w in $(xwininfo -root -tree 2>/dev/null | awk '/"velmora"/ {print $1}'); do
      if xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then id=$w; break; fi
    done
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "screenshot: the velmora window never appeared" >&2; cat "$log" >&2; exit 1; }
  # Shown means the first frame is drawn; give the X server a moment to flush.
  sleep 1
  mkdir -p "$(dirname "$out")"
  xwd -silent -id "$id" | convert xwd:- "png:$out"
  echo "screenshot: wrote $out" >&2
  exit 0
fi

out=${1:-$root/docs/screenshot.png}
case "$out" in /*) ;; *) out=$PWD/$out ;; esac
bash "$here/build.sh" --target velmora velmora_bundle
exec bash "$here/wine-session.sh" --prefix "$build/wine-prefix" -- \
  bash "$here/screenshot.sh" --inside-session "$out"
