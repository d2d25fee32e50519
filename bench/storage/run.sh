#!/usr/bin/env bash
# Transfer benchmark: upload and download through the host's storage client
# (under Wine) and, in the same run, with curl, both against one nginx WebDAV
# server on loopback. Prints MiB/s for each, the ratio velmora/curl and the
# bench program's peak resident memory per file size.
#
#   bench/storage/run.sh [SIZE_MIB ...]       default: 64 1024
#
# VELMORA_BUILD_DIR picks the build (storage_bench must be built there).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VELMORA_BUILD_DIR:-$root/build}
exe=$build/bench-storage/storage_bench.exe
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64 1024)

# Inside the Wine session from here on.
if [ -z "${VELMORA_BENCH_IN_SESSION:-}" ]; then
  [ -f "$exe" ] || { echo "build storage_bench first: $exe is missing" >&2; exit 1; }
  export VELMORA_BENCH_IN_SESSION=1
  exec bash "$root/scripts/wine-session.sh" --prefix "$build/wine-prefix" -- \
    bash "$here/run.sh" "${sizes[@]}"
fi

work=$(mktemp -d /tmp/velmora-bench.XXXXXX)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/root" "$work/tmp"
cat >"$work/nginx.conf" <<CONF
daemon off;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_max_body_size 0;
  client_body_buffer_size 1m;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/root;
    location / {
      dav_methods PUT DELETE;
      create_full_put_path on;
      dav_access user:rw;
    }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

config_dir=$build/bench-storage/data/flutter_assets/assets/file
mkdir -p "$config_dir"
cat >"$config_dir/cos_config.json" <<JSON
{
  "SecretId": "AKIDbenchmark",
  "SecretKey": "benchmark-secret",
  "Region": "ap-guangzhou",
  "DestDomain": "127.0.0.1:$port",
  "ConnectTimeoutInms": 5000,
  "ReceiveTimeoutInms": 60000,
  "LogoutType": 0,
  "LogLevel": 1
}
JSON

winpath() { local p=${1//\//\\}; echo "Z:$p"; }
mibs() { python3 -c "import sys; print('%.1f' % (int(sys.argv[1]) / 1048576 / float(sys.argv[2])))" "$1" "$2"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

printf '%-8s %12s %12s %7s %12s %12s %7s %10s\n' size "up velmora" "up curl" ratio \
  "down velmora" "down curl" ratio "peak RSS"
for size in "${sizes[@]}"; do
  file=$work/file-$size
  head -c "$((size * 1048576))" /dev/urandom >"$file"
  bytes=$(stat -c %s "$file")

  out=$(cd "$work" && /usr/lib/wine/wine64 "$exe" "$(winpath "$file")" "bench/velmora-$size" \
        "$(winpath "$work/velmora-down-$size")" 2>"$work/bench.err") || {
    echo "storage_bench failed:" >&2; cat "$work/bench.err" >&2; echo "$out" >&2; exit 1; }
  up_s=$(sed -n 's/^upload_s=//p' <<<"$out")
  down_s=$(sed -n 's/^download_s=//p' <<<"$out")
  peak=$(sed -n 's/^peak_rss_mib=//p' <<<"$out")
  cmp -s "$file" "$work/velmora-down-$size" || { echo "velmora download differs" >&2; exit 1; }
  rm -f "$work/velmora-down-$size" "$work/root/bench/velmora-$size"

  curl_up=$(curl -sS -o /dev/null -w '%{speed_upload}' -T "$file" \
            -H 'Content-Type: application/octet-stream' "http://127.0.0.1:$port/bench/curl-$size")
  curl_down=$(curl -sS -o "$work/curl-down-$size" -w '%{speed_download}' \
              "http://127.0.0.1:$port/bench/curl-$size")
  cmp -s "$file" "$work/curl-down-$size" || { echo "curl download differs" >&2; exit 1; }
  rm -f "$work/curl-down-$size" "$work/root/bench/curl-$size" "$file"

  v_up=$(mibs "$bytes" "$up_s")
  v_down=$(mibs "$bytes" "$down_s")
  c_up=$(python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / 1048576))" "$curl_up")
  c_down=$(python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / 1048576))" "$curl_down")
  printf '%-8s %12s %12s %7s %12s %12s %7s %10s\n' "${size}MiB" "$v_up" "$c_up" \
    "$(ratio "$v_up" "$c_up")" "$v_down" "$c_down" "$(ratio "$v_down" "$c_down")" "${peak}MiB"
done
echo "(MiB/s; velmora = storage_bench.exe under Wine through ObjectStorageClient, curl native)"
