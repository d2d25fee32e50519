#!/usr/bin/env bash
# Prepares a Debian 12 machine to build, run and test velmora's Windows host:
# the system packages, then the MinGW builds of POCO and GoogleTest in a cache
# outside the clone, then the npm packages of the local object server.
# Safe to run again: every step is skipped when its result is already there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"

log() { printf '[setup] %s\n' "$*" >&2; }

packages=(
  # cross toolchain and build tools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  cmake ninja-build make patch dpkg-dev xz-utils bzip2 ca-certificates
  # Windows run time and a display for it
  wine wine64 fonts-wine xvfb xauth x11-apps x11-utils imagemagick
  # what wine's loader and its X11 driver open at run time without recommends
  libfreetype6 libfontconfig1 libxrender1 libxrandr2 libxi6 libxcursor1
  libxinerama1 libxcomposite1 libgnutls30 libgl1
  # the object server of the tests and the benchmark's peers
  curl nginx-light python3
  # header-only libraries that the MinGW build takes as they are (no build of
  # its own, so nothing of the dependency cache depends on them)
  nlohmann-json3-dev
)
# A machine may carry its own Node.js build with npm inside; Debian's npm
# would conflict with it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

need_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  printf '%s\n' "${missing[@]}"
}

ensure_source_list() {
  # apt-get source needs deb-src entries; derive them from the machine's own
  # Debian list so no mirror is ever named here.
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/velmora-deb-src.sources
  elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list \
      > /etc/apt/sources.list.d/velmora-deb-src.list
  else
    log "no Debian source list found to derive deb-src entries from"
    exit 1
  fi
  apt_updated=0
}

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" = 0 ]; then
    apt-get update -qq
    apt_updated=1
  fi
}

install_packages() {
  local missing
  missing=$(need_packages)
  [ -z "$missing" ] && return
  log "installing: $(echo $missing)"
  apt_update_once
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# The cache key names the versions and hashes every input of the builds, so a
# change to a patch or to this script's build steps builds afresh.
deps_key() {
  {
    echo "poco=$POCO_VERSION gtest=$GTEST_VERSION"
    cat "$root"/deps/patches/poco/*.patch
    sed -n '/^# --- dependency builds ---/,/^# --- end of dependency builds ---/p' "${BASH_SOURCE[0]}"
    cat "$root/cmake/mingw-w64-x86_64.cmake"
  } | sha256sum | cut -c1-16
}

fetch_source() { # package dir
  local pkg=$1 dir=$2
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
    apt_update_once
    (cd "$dir" && apt-get source -qq "$pkg" >/dev/null)
  }
}

# --- dependency builds ---
# Runs a build step with its output kept in a log that is shown when it fails.
quiet() {
  local out
  out=$(mktemp)
  if ! "$@" >"$out" 2>&1; then
    tail -n 60 "$out" >&2
    rm -f "$out"
    log "failed: $*"
    exit 1
  fi
  rm -f "$out"
}

build_poco() { # work prefix
  local work=$1 prefix=$2
  fetch_source poco "$work"
  local src
  src=$(find "$work" -maxdepth 1 -type d -name "poco-$POCO_VERSION*" | head -n 1)
  for p in "$root"/deps/patches/poco/*.patch; do
    patch -d "$src" -p1 -s < "$p"
  done
  quiet cmake -S "$src" -B "$work/poco-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_MC_COMPILER=/usr/bin/x86_64-w64-mingw32-windmc \
    -DBUILD_SHARED_LIBS=OFF \
    -DPOCO_UNBUNDLED=OFF \
    -DENABLE_FOUNDATION=ON -DENABLE_JSON=ON -DENABLE_NET=ON -DENABLE_XML=ON \
    -DENABLE_NETSSL=OFF -DENABLE_NETSSL_WIN=OFF -DENABLE_CRYPTO=OFF -DENABLE_JWT=OFF \
    -DENABLE_DATA=OFF -DENABLE_DATA_SQLITE=OFF -DENABLE_DATA_MYSQL=OFF \
    -DENABLE_DATA_POSTGRESQL=OFF -DENABLE_DATA_ODBC=OFF -DENABLE_MONGODB=OFF \
    -DENABLE_REDIS=OFF -DENABLE_PDF=OFF -DENABLE_UTIL=OFF -DENABLE_ZIP=OFF \
    -DENABLE_SEVENZIP=OFF -DENABLE_APACHECONNECTOR=OFF -DENABLE_CPPPARSER=OFF \
    -DENABLE_ENCODINGS=OFF -DENABLE_ENCODINGS_COMPILER=OFF -DENABLE_PAGECOMPILER=OFF \
    -DENABLE_PAGECOMPILER_FILE2PAGE=OFF -DENABLE_POCODOC=OFF -DENABLE_ACTIVERECORD=OFF \
    -DENABLE_ACTIVERECORD_COMPILER=OFF -DENABLE_PROMETHEUS=OFF -DENABLE_TESTS=OFF \
    -DENABLE_SAMPLES=OFF
  quiet cmake --build "$work/poco-build"
  quiet cmake --install "$work/poco-build"
}

build_gtest() { # work prefix
  local work=$1 prefix=$2
  fetch_source googletest "$work"
  local src
  src=$(find "$work" -maxdepth 1 -type d -name "googletest-$GTEST_VERSION*" | head -n 1)
  quiet cmake -S "$src" -B "$work/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
  quiet cmake --build "$work/gtest-build"
  quiet cmake --install "$work/gtest-build"
}
# --- end of dependency builds ---

build_deps() {
  local key prefix work
  key=$(deps_key)
  prefix="$VELMORA_DEPS_CACHE/deps-$key"
  if [ -f "$prefix/.complete" ]; then
    log "dependencies cached in $prefix"
  else
    log "building POCO $POCO_VERSION and GoogleTest $GTEST_VERSION for MinGW into $prefix"
    work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-deps.XXXXXX")
    rm -rf "$prefix"
    mkdir -p "$prefix"
    build_poco "$work" "$prefix"
    build_gtest "$work" "$prefix"
    rm -rf "$work"
    touch "$prefix/.complete"
  fi
  ln -sfn "$prefix" "$VELMORA_DEPS_CACHE/current"
}

install_node_packages() {
  local dir="$root/tests/server" stamp
  [ -f "$dir/package-lock.json" ] || return 0
  stamp=$(sha256sum "$dir/package-lock.json" | cut -c1-16)
  if [ "$(cat "$dir/node_modules/.velmora-lock" 2>/dev/null)" != "$stamp" ]; then
    log "installing the object server's npm packages"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    echo "$stamp" > "$dir/node_modules/.velmora-lock"
  fi
}

main() {
  if [ "$(id -u)" != 0 ] && [ -n "$(need_packages)" ]; then
    log "missing packages and not root: run this script as root"
    exit 1
  fi
  [ "$(id -u)" = 0 ] && ensure_source_list
  [ "$(id -u)" = 0 ] && install_packages
  mkdir -p "$VELMORA_DEPS_CACHE"
  build_deps
  install_node_packages
}

main "$@"
