# What the benchmark scripts share; source it from the repository root.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# start_tarn DIR BINARY: runs BINARY in working directory DIR (a tarn.db already there is
# used) with a configuration of its own: random session keys, administrator admin /
# bench-admin, a free port. Sets tarn_port and tarn_pid and returns once it listens.
start_tarn() {
  local dir=$1 binary=$2
  tarn_port=$(free_port)
  mkdir -p "$dir/config"
  ln -sfn "$PWD/static" "$dir/static"
  cat >"$dir/config/config.ini" <<CONF
db_sqlite = true
port = $tarn_port
session_hash_key = $(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
session_block_key = $(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
reset_password = bench-reset
[sqlite]
dbname = tarn.db
[admin]
username = admin
password = bench-admin
[log]
path = ./logs
file = tarn.log
level = info
CONF
  (cd "$dir" && exec "$binary" >/dev/null 2>"$dir/stderr") &
  tarn_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$tarn_port/user/login" && return 0; sleep 0.1; done
  echo "bench: the server in $dir did not listen" >&2
  return 1
}

# tarn_login USER PASSWORD: prints the session cookie ("tarnsession=...") of that sign-in.
tarn_login() {
  curl -s -D - -o /dev/null -X POST --data "{\"username\":\"$1\",\"password\":\"$2\"}" \
    "http://127.0.0.1:$tarn_port/api/user/login" | sed -n 's/^Set-Cookie: \(tarnsession=[^;]*\).*/\1/Ip'
}

# bench_setup NAME [BINARY]: sets `binary` (BINARY, or build/tarn-manager, built when missing)
# and `work`, a fresh directory under /tmp that is removed at exit together with the server
# start_tarn started last.
bench_setup() {
  binary=$(realpath -m "${2:-build/tarn-manager}")
  [ -x "$binary" ] || bash scripts/build.sh >/dev/null
  work=$(mktemp -d "/tmp/tarn-$1.XXXXXX")
  trap 'if [ -n "${tarn_pid:-}" ]; then kill "$tarn_pid"; wait "$tarn_pid"; fi 2>/dev/null; rm -rf "$work"' EXIT
}
