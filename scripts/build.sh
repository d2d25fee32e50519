#!/usr/bin/env bash
# Configures and builds velmora and its tests for Windows x64 into build/
# (VELMORA_BUILD_DIR overrides). Run scripts/setup.sh first on a new machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"

build=$VELMORA_BUILD_DIR
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_DEPS_PREFIX="$VELMORA_DEPS_CACHE/current" >/dev/null
fi
cmake --build "$build" "$@"
