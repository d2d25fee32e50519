#!/usr/bin/env bash
# scripts/wine-run.sh against the real Wine: start_probe.exe imports
# start_failure.dll, which fails its start as often as its counter file says,
# the way Wine's WS2_32.dll sometimes fails under load; or the probe itself
# ends as often as Wine does when it cannot map a process's shared user data.
#   wine_run_test.sh WINE_RUN START_PROBE_EXE
set -uo pipefail
wine_run=$1
probe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# name | how a start fails (dll: the DLL's attach, map: the shared user data)
#   | failed starts | DLLs whose failure is Wine's | exit code asked of the
#   probe | exit code | standard output | starts repeated | failed starts left
cases=(
  "a failed start of Wine's DLL gets another start|dll|1|start_failure.dll|7|7|started|1|0"
  "three starts at most, then the failure is passed on|dll|5|START_FAILURE.DLL ws2_32.dll|7|66||2|2"
  "a failing DLL that is not Wine's is the program's own fault|dll|1||7|66||0|0"
  "exit code 66 after output is the program's own|dll|0|start_failure.dll|66|66|started|0|0"
  "a program that starts is run once|dll|0|start_failure.dll|0|0|started|0|0"
  "a start without the shared user data gets another start|map|2||7|7|started|2|0"
  "three starts at most without the shared user data|map|5||7|1||2|2"
  "exit code 1 after output is the program's own|map|0||1|1|started|0|0"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name kind failures dlls code want_rc want_out want_retries want_left <<<"$row"
  echo "$failures" >"$work/failures"
  rm -f "$work/retries"
  (
    if [ "$kind" = map ]; then
      export VELMORA_TEST_MAP_FAILURES="Z:$work/failures"
    else
      export VELMORA_TEST_START_FAILURES="Z:$work/failures"
    fi
    export VELMORA_WINE_RETRY_LOG="$work/retries"
    if [ -n "$dlls" ]; then export VELMORA_WINE_RETRY_DLLS=$dlls; else unset VELMORA_WINE_RETRY_DLLS; fi
    exec "$wine_run" "$probe" "$code"
  ) >"$work/out" 2>"$work/err"
  rc=$?
  out=$(tr -d '\r' <"$work/out")
  retries=$(cat "$work/retries" 2>/dev/null | wc -l)
  left=$(tr -d '\r\n' <"$work/failures")
  if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] || [ "$retries" != "$want_retries" ] ||
     [ "$left" != "$want_left" ]; then
    echo "FAIL: $name"
    echo "  exit code $rc (want $want_rc), output '$out' (want '$want_out')," \
      "repeated $retries (want $want_retries), failures left $left (want $want_left)"
    sed 's/^/  stderr: /' "$work/err"
    failed=1
  else
    echo "ok: $name"
  fi
done

# Each repeated start is noted with the program and what failed.
noted() { # counter-variable what-failed
  echo 1 >"$work/failures"
  rm -f "$work/retries"
  env "$1=Z:$work/failures" VELMORA_WINE_RETRY_LOG="$work/retries" \
    VELMORA_WINE_RETRY_DLLS=start_failure.dll "$wine_run" "$probe" 0 >/dev/null 2>&1
  if grep -q " $probe: $2, started again\$" "$work/retries"; then
    echo "ok: a repeated start is noted: $2"
  else
    echo "FAIL: a repeated start is noted: $2"
    cat "$work/retries"
    failed=1
  fi
}
noted VELMORA_TEST_START_FAILURES "start_failure.dll failed to initialize"
noted VELMORA_TEST_MAP_FAILURES "shared user data not mapped (status c0000018)"
exit "$failed"
