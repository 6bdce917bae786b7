#!/usr/bin/env bash
# Throughput benchmark, all on 127.0.0.1 in one run: nginx serving a static file (the
# reference) against this server serving the same file from /static, and against a signed-in
# JSON read. Prints req/s, p99 latency, the ratios to nginx and the server's peak RSS.
# Usage: bash bench/run.sh [seconds per run, default 10] [connections, default 64]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
conns=${2:-64}
bash scripts/install-deps.sh test >/dev/null
[ -x build/tarn-manager ] || bash scripts/build.sh >/dev/null

work=$(mktemp -d /tmp/tarn-bench.XXXXXX)
cleanup() {
  [ -n "${tarn_pid:-}" ] && kill "$tarn_pid" 2>/dev/null || true
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source bench/lib.sh
file=jquery-3.7.1.min.js

# nginx, the reference: same file, two workers for the two cores, no access log.
nginx_port=$(free_port)
mkdir -p "$work/nginx/root" "$work/nginx/tmp"
cp "static/$file" "$work/nginx/root/$file"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp; proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp; uwsgi_temp_path $work/nginx/tmp; scgi_temp_path $work/nginx/tmp;
  include /etc/nginx/mime.types;
  server { listen 127.0.0.1:$nginx_port; root $work/nginx/root; }
}
CONF
# nginx's workers run as an unprivileged user: they must be able to read the file.
chmod 755 "$work" && chmod -R a+rX "$work/nginx"
nginx -c "$work/nginx/nginx.conf"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.1; done
size=$(stat -c %s "static/$file")
for url in "http://127.0.0.1:$nginx_port/$file"; do
  got=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "$url")
  [ "$got" = "200 $size" ] || { echo "bench: nginx answers '$got' for $url, expected '200 $size'" >&2; exit 1; }
done

# This server, in its own working directory.
start_tarn "$work/tarn" "$PWD/build/tarn-manager"
got=$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "http://127.0.0.1:$tarn_port/static/$file")
[ "$got" = "200 $size" ] || { echo "bench: tarn-manager answers '$got' for /static/$file" >&2; exit 1; }
cookie=$(tarn_login admin bench-admin)

# One wrk run: prints "req/s p99_ms".
measure() {
  local out rps p99
  out=$(wrk -t2 -c"$conns" -d"${secs}s" --latency "$@")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; print v}' <<<"$out")
  echo "$rps $p99"
}

declare -A results
results[nginx]=$(measure "http://127.0.0.1:$nginx_port/$file")
results[static]=$(measure "http://127.0.0.1:$tarn_port/static/$file")
results[json]=$(measure -H "Cookie: $cookie" "http://127.0.0.1:$tarn_port/api/user/get_current_login_info")
spine_rss_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$tarn_pid/status")
[ -f bench/people.sh ] && source bench/people.sh

rss_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$tarn_pid/status")
nginx_rps=${results[nginx]%% *}
printf '%-34s %12s %10s %10s\n' "run ($conns connections, ${secs}s)" "req/s" "p99 ms" "× nginx"
for name in nginx static json "${extra_runs[@]:-}"; do
  [ -n "$name" ] || continue
  read -r rps p99 <<<"${results[$name]}"
  printf '%-34s %12.0f %10.2f %10.2f\n' "$name" "$rps" "$p99" "$(awk -v a="$rps" -v b="$nginx_rps" 'BEGIN {print a/b}')"
done
[ -n "${timings:-}" ] && printf '%s\n' "$timings"
printf 'tarn-manager peak RSS: %.1f MB after the static and signed-in runs, %.1f MB at the end\n' \
  "$(awk -v k="$spine_rss_kb" 'BEGIN {print k/1024}')" "$(awk -v k="$rss_kb" 'BEGIN {print k/1024}')"
