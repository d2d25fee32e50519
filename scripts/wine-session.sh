#!/usr/bin/env bash
# Runs one command inside a Wine session: an X display (a private Xvfb when
# none is set), a configured Wine prefix and one wineserver kept for the whole
# run. Everything the script starts it stops again, by PID, however the
# command ends. The command's exit code is the script's.
#
#   scripts/wine-session.sh [--prefix DIR] [--] command [args...]
#
# WINEPREFIX (or --prefix) picks the prefix; the default lives in the build
# folder (VELMORA_BUILD_DIR, default build/).
#
# Ended by a signal -- Ctrl-C (INT), TERM (timeout, a service manager) or HUP
# (a closed terminal) alike -- it passes the signal on to the command and
# everything the command started, stops what it started itself and exits
# with 128 + the signal's number.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/env.sh
source "$here/env.sh"

prefix=${WINEPREFIX:-$VELMORA_BUILD_DIR/wine-prefix}
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--prefix DIR] [--] command [args...]" >&2; exit 2; }

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

export WINEPREFIX=$prefix
export WINEARCH=win64
# Keep a missing DLL visible (a missing import otherwise just exits with 53)
# and a process Wine could not set up (which otherwise just exits with 1), and
# everything else quiet. No Mono or Gecko: nothing here needs them.
export WINEDEBUG=${WINEDEBUG:--all,err+module,err+virtual}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINESERVER=/usr/lib/wine/wineserver64

wine=/usr/lib/wine/wine64
started=()
our_wineserver=

stop_started() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    # Our wineserver takes the prefix's Wine processes (services, a test
    # program that hangs) down with it.
    [ "$pid" = "$our_wineserver" ] && "$WINESERVER" -k 2>/dev/null
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  started=()
}
trap stop_started EXIT

command_pid=

# A signal to this script, whichever of the three, is what Ctrl-C is at a
# terminal: it reaches the command and everything it started, which make up
# the command's own process group (one signal reaches all of them, even those
# forked at that moment or left behind by a parent that died). The display and
# the wineserver run in sessions of their own (Wine puts the prefix's
# services in theirs), out of reach of a signal to our whole process group
# (timeout, a closed terminal): a wineserver ended that way leaves the
# services running without it. So they are still there to be stopped in
# order, the wineserver first, which takes the prefix's Wine processes down
# with it.
on_signal() { # name number
  trap '' INT TERM HUP
  if [ -n "$command_pid" ]; then
    kill -s "$1" -- "-$command_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$command_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  stop_started
  [ -n "$command_pid" ] && kill -KILL -- "-$command_pid" 2>/dev/null
  exit $((128 + $2))
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP

start_display() {
  [ -n "${DISPLAY:-}" ] && return
  local n
  for n in $(seq 90 250); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    setsid Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
      started+=("$pid")
      export DISPLAY=":$n"
      return
    fi
    wait "$pid" 2>/dev/null
  done
  echo "wine-session: no free display for Xvfb" >&2
  exit 1
}

reg_add() { "$wine" reg add "$@" /f >/dev/null 2>&1; }

configure_prefix() {
  [ -f "$prefix/.velmora-configured" ] && return
  echo "wine-session: creating the Wine prefix $prefix" >&2
  rm -rf "$prefix"
  "$wine" wineboot -u >/dev/null 2>&1 </dev/null
  "$WINESERVER" -w
  reg_add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10
  # A crash exits at once instead of waiting in a debugger.
  reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false
  reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1
  # Xvfb has no window manager: Wine draws its own frames.
  reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  reg_add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N
  "$WINESERVER" -w
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp -f /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null
  # The user's shell folders are links into $HOME; make them real folders of
  # the prefix so that nothing run here writes into a home directory.
  local link
  for link in "$prefix"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm -f "$link"
    mkdir -p "$link"
  done
  touch "$prefix/.velmora-configured"
}

start_wineserver() {
  # Another session may already serve this prefix; then it is not ours to stop.
  if "$WINESERVER" -k0 2>/dev/null; then
    return
  fi
  setsid "$WINESERVER" -f -p >/dev/null 2>&1 </dev/null &
  our_wineserver=$!
  started+=("$our_wineserver")
  # Give it a moment to take the prefix's socket.
  for _ in $(seq 50); do
    "$WINESERVER" -k0 2>/dev/null && return
    sleep 0.05
  done
}

start_services() {
  # The first Wine process of a session starts Wine's background services,
  # which inherit its standard streams and keep them open; start them here on
  # /dev/null so that the caller's pipes close when its own program ends.
  "$wine" wineboot >/dev/null 2>&1 </dev/null
}

start_display
configure_prefix
start_wineserver
start_services

# In the background, so that a signal is handled at once rather than when the
# command ends, with the standard input and the Ctrl-C it would have in front,
# and in a session (so a process group) of its own.
( trap - INT QUIT; exec setsid "$@" ) <&0 &
command_pid=$!
wait "$command_pid"
rc=$?
command_pid=
stop_started
exit $rc
