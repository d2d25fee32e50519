#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example: -R Config, -L e2e).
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
# all ("WS2_32.dll failed to initialize", status c0000142) before any test code
# runs; such a case gets another run. A test that really fails fails every run.
exec bash "$here/wine-session.sh" --prefix "$build/wine-prefix" -- \
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" \
  --repeat until-pass:3 "$@"
