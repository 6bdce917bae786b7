#!/usr/bin/env bash
# Write runs, each against a server of its own, with figures printed (never pass or fail on
# them; a lost or doubled write is reported as such):
#  1. 64 connections posting memberships for a while, 4 more reading the user list: writes and
#     reads per second, whether every acknowledged write is stored exactly once, the largest
#     size of the write-ahead log during the burst and its size once the server is idle.
#  2. The same burst while another process holds one read snapshot for its first half (the
#     log cannot be checkpointed past it meanwhile): the log's largest size, and its size once
#     the server is idle.
#  3. The same burst, with the server killed (kill -9) halfway: PRAGMA integrity_check on the
#     file it left, and whether every write acknowledged before the kill is stored exactly once.
# Usage: bash bench/writes.sh [seconds, default 10] [connections, default 64] [binary]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
conns=${2:-64}
source bench/lib.sh
bench_setup writes "${3:-}"

mb() { awk -v b="$1" 'BEGIN {printf "%.1f MB", b / 1048576}'; }
wal_size() { stat -c %s "$1/tarn.db-wal" 2>/dev/null || echo 0; }

# check DIR RESULT_FILE: prints how the acknowledged writes were stored.
check() {
  local dir=$1 result=$2
  node -e '
    const { execFileSync } = require("node:child_process");
    const result = JSON.parse(require("node:fs").readFileSync(process.argv[2], "utf8"));
    const rows = JSON.parse(execFileSync("sqlite3", ["-json", process.argv[1],
      "select user_id, count(*) as n from user_groups where group_id = 1 group by user_id"], { encoding: "utf8", maxBuffer: 1 << 30 }) || "[]");
    const stored = new Map(rows.map((r) => [Number(r.user_id), r.n]));
    let missing = 0, doubled = 0;
    for (const id of result.acked) {
      const n = stored.get(id) || 0;
      if (n === 0) missing++;
      if (n > 1) doubled++;
    }
    const ackedSet = new Set(result.acked);
    const unacknowledged = rows.filter((r) => !ackedSet.has(Number(r.user_id))).length;
    console.log(`  sent ${result.sent}, acknowledged ${result.acked.length}, failed answers ${result.failed}, broken exchanges ${result.broken}`);
    console.log(`  acknowledged and stored once: ${result.acked.length - missing - doubled}; missing ${missing}; stored twice or more ${doubled}; stored without an answer ${unacknowledged}`);
  ' "$dir/tarn.db" "$result"
}

burst() {
  node bench/write_burst.js "http://127.0.0.1:$tarn_port" "$cookie" 1 "$conns" "$1" 4
}

# run NAME: a burst against a server of its own in $work/NAME, sampling the log's size; with
# HOLD_SNAPSHOT set, a sqlite3 shell holds a read snapshot for the first half of the burst.
run() {
  local dir="$work/$1" holder= wal_peak=0 size wal_end
  start_tarn "$dir" "$binary"
  cookie=$(tarn_login admin bench-admin)
  if [ -n "${HOLD_SNAPSHOT:-}" ]; then
    mkfifo "$dir/hold"
    sqlite3 "$dir/tarn.db" <"$dir/hold" >/dev/null &
    holder=$!
    exec 3>"$dir/hold"
    echo "BEGIN; SELECT count(*) FROM users;" >&3
  fi
  burst "$secs" >"$dir/result.json" &
  local burst_pid=$! half=$((SECONDS + secs / 2))
  while kill -0 "$burst_pid" 2>/dev/null; do
    if [ -n "$holder" ] && [ "$SECONDS" -ge "$half" ]; then
      echo "COMMIT;" >&3
      exec 3>&-
      wait "$holder"
      holder=
    fi
    size=$(wal_size "$dir")
    [ "$size" -gt "$wal_peak" ] && wal_peak=$size
    sleep 0.1
  done
  wait "$burst_pid"
  wal_end=$(wal_size "$dir")
  sleep 2
  node -e 'const r = JSON.parse(require("node:fs").readFileSync(process.argv[1], "utf8")); console.log(`  ${r.writesPerSecond.toFixed(0)} writes/s acknowledged, ${r.readsPerSecond.toFixed(0)} reads/s`)' "$dir/result.json"
  check "$dir" "$dir/result.json"
  echo "  write-ahead log: largest $(mb "$wal_peak") during the burst, $(mb "$wal_end") at its end, $(mb "$(wal_size "$dir")") 2 s later (idle)"
  kill "$tarn_pid"; wait "$tarn_pid" 2>/dev/null || true
  tarn_pid=
}

echo "== $conns connections writing for ${secs}s, 4 reading"
run plain
echo "== the same, another process holding a read snapshot for the first half"
HOLD_SNAPSHOT=1 run snapshot

echo "== kill -9 halfway through a ${secs}s burst"
start_tarn "$work/kill" "$binary"
cookie=$(tarn_login admin bench-admin)
burst "$secs" >"$work/kill.json" &
burst_pid=$!
sleep "$(awk -v s="$secs" 'BEGIN {print s / 2}')"
kill -9 "$tarn_pid"
wait "$tarn_pid" 2>/dev/null || true
tarn_pid=
wait "$burst_pid"
echo "  integrity_check: $(sqlite3 "$work/kill/tarn.db" 'PRAGMA integrity_check' | tr '\n' ' ')"
check "$work/kill" "$work/kill.json"
