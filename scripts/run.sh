#!/usr/bin/env bash
# Sets the machine up, builds the bundle and starts velmora under Wine: on the
# X display in DISPLAY when there is one, on a private virtual display
# (Xvfb) otherwise. Arguments go to velmora as its command-line arguments.
# Its lines appear on this terminal; "test.log" is written in the bundle
# folder, which is velmora's working folder.
#
#   VELMORA_BUILD_DIR   build folder (default: build/)
#   VELMORA_NO_SETUP=1  skip scripts/setup.sh (machine already prepared)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"
build=$VELMORA_BUILD_DIR

[ "${VELMORA_NO_SETUP:-}" = 1 ] || bash "$here/setup.sh"
bash "$here/build.sh" --target velmora velmora_bundle

bundle=$build/bundle
cd "$bundle"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no DISPLAY, velmora runs on a virtual display (close it with Ctrl-C)" >&2
fi
exec bash "$here/wine-session.sh" --prefix "$build/wine-prefix" -- \
  /usr/lib/wine/wine64 "$bundle/velmora.exe" "$@"
