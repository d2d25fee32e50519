#!/usr/bin/env bash
# The benchmark, in one command on a clean clone: sets the machine up and
# builds as scripts/test.sh does (only what the benchmark runs), then, inside
# a Wine session of its own, runs bench/run.js, which starts nginx on
# 127.0.0.1 with its storage in RAM, alternates velmora with its peers and
# limits for several rounds and prints the table of bench/README.md.
#
#   bash bench/run.sh [--rounds N] [--ops N] [--pty-ops N] [--size MiB] [--budget S] [--on-disk]
#
#   VELMORA_BUILD_DIR   build folder (default: build/)
#   VELMORA_NO_SETUP=1  skip scripts/setup.sh (machine already prepared)
#
# The table is also written to <build>/bench/table.md, the raw per-round
# figures to <build>/bench/samples.json.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=scripts/env.sh
source "$root/scripts/env.sh"
build=$VELMORA_BUILD_DIR
mkdir -p "$build"

[ "${VELMORA_NO_SETUP:-}" = 1 ] || bash "$root/scripts/setup.sh"
VELMORA_BUILD_DIR=$build bash "$root/scripts/build.sh" --target velmora velmora_bundle \
  bench_md5 bench_net bench_window bench_window_dlls bench_window_imports >/dev/null
for tool in nginx curl md5sum script node cmp; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# Nothing of the desktop's display: the window figures want a display of
# their own, so the session starts a private Xvfb.
unset DISPLAY
VELMORA_BUILD_DIR=$build exec bash "$root/scripts/wine-session.sh" --prefix "$build/wine-prefix" -- \
  node "$here/run.js" "$@"
