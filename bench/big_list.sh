#!/usr/bin/env bash
# Memory of a large answer: seeds accounts (default 39,000, about 14 MB of "list_all_users"
# answer), then asks for the whole list several times, one after another and then a few at
# once, and prints the server's resident size before, at its peak, and a moment after each
# round (idle). Prints figures; never passes or fails on them.
# Usage: bash bench/big_list.sh [accounts, default 39000] [rounds, default 3] [binary]
set -euo pipefail
cd "$(dirname "$0")/.."
accounts=${1:-39000}
rounds=${2:-3}
source bench/lib.sh
bench_setup biglist "${3:-}"

start_tarn "$work" "$binary"
cookie=$(tarn_login admin bench-admin)
sqlite3 "$work/tarn.db" >/dev/null <<SQL
.timeout 5000
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $accounts)
INSERT INTO users (created_at, updated_at, user_name, password, user_nick_name, user_real_name, user_mail,
                   user_avatar, user_desc, is_auth, is_delete, is_admin)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'member' || i, 'pw-' || i, 'nick' || i,
         'Member Number ' || i, 'member' || i || '@example.com', '/static/avatars/member' || i || '.png',
         'account seeded for the memory benchmark, number ' || i, i % 2, 0, 0 FROM n;
COMMIT;
SQL

kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$tarn_pid/status"; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
url="http://127.0.0.1:$tarn_port/api/user/list_all_users"
bytes=$(curl -s -o /dev/null -w '%{size_download}' -H "Cookie: $cookie" "$url")
sleep 1
# The first request above warmed the page cache and the connection; measure from here.
echo "list_all_users over $accounts accounts: answer $(mb $((bytes / 1024))) MB"
printf '%-40s %10s %10s %10s\n' "round" "before MB" "peak MB" "idle MB"
round() {
  local name=$1 parallel=$2 before peak pids
  before=$(kb VmRSS)
  for _ in $(seq "$rounds"); do
    pids=()
    for _ in $(seq "$parallel"); do curl -s -o /dev/null -H "Cookie: $cookie" "$url" & pids+=($!); done
    wait "${pids[@]}"  # not the server, which runs in the background too
  done
  peak=$(kb VmHWM)
  sleep 2
  printf '%-40s %10s %10s %10s\n' "$name" "$(mb "$before")" "$(mb "$peak")" "$(mb "$(kb VmRSS)")"
}
round "$rounds sequential requests" 1
round "$rounds rounds of 4 at once" 4
echo "(peak is the process's high-water mark since start; idle is 2 s after the round)"
