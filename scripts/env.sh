# Shared settings of the project's scripts; sourced, never run.
# shellcheck shell=bash
POCO_VERSION=1.11.0
GTEST_VERSION=1.12.1
if [ -z "${VELMORA_DEPS_CACHE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then
    VELMORA_DEPS_CACHE=/var/cache/velmora
  else
    VELMORA_DEPS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/velmora"
  fi
fi
export VELMORA_DEPS_CACHE

# The build folder: VELMORA_BUILD_DIR, or build/ of the clone. Made absolute
# here, because the scripts change folders and pass it on to each other.
if [ -z "${VELMORA_BUILD_DIR:-}" ]; then
  VELMORA_BUILD_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build
fi
case $VELMORA_BUILD_DIR in
  /*) ;;
  *) VELMORA_BUILD_DIR=$PWD/$VELMORA_BUILD_DIR ;;
esac
export VELMORA_BUILD_DIR
