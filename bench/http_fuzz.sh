#!/usr/bin/env bash
# Runs the HTTP mutation fuzzer (bench/http_fuzz.py) against a fresh server in a temporary
# directory for a bounded time, then checks that the server still serves a normal request
# and reports what it wrote to standard error. Exit status 1 on any 5xx, hang or crash.
# Usage: bash bench/http_fuzz.sh [seconds, default 60] [threads, default 4] [seed, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
threads=${2:-4}
seed=${3:-1}
[ -x build/tarn-manager ] || bash scripts/build.sh >/dev/null

source bench/lib.sh
tarn_scratch fuzz
start_tarn "$work/tarn" "${TARN_BINARY:-$PWD/build/tarn-manager}"
cookie=$(tarn_login admin bench-admin)

status=0
rm -rf bench/out/http_fuzz
python3 bench/http_fuzz.py --port "$tarn_port" --pid "$tarn_pid" --cookie "$cookie" --seconds "$secs" \
  --threads "$threads" --seed "$seed" --out bench/out/http_fuzz || status=1
if kill -0 "$tarn_pid" 2>/dev/null; then
  after=$(curl -s -o /dev/null -m 10 -w '%{http_code}' "http://127.0.0.1:$tarn_port/user/login" || true)
  echo "after the run: GET /user/login answers ${after:-nothing}; peak RSS $(awk '/^VmHWM:/ {printf "%.1f MB", $2/1024}' "/proc/$tarn_pid/status")"
  [ "$after" = 200 ] || status=1
else
  echo "after the run: the server is gone"
  status=1
fi
echo "recovered handler failures (500s) on standard error: $(grep -c 'panic recovered' "$work/tarn/stderr" || true)"
exit "$status"
