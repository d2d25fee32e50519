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
