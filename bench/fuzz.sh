#!/usr/bin/env bash
# Runs the libFuzzer targets in fuzz/ for a bounded time each: the configuration reader, the
# readers of request bodies and queries, and the session cookie opener. Builds them with
# clang into build-fuzz/ (instrumented, with AddressSanitizer and UBSan) on first use; the
# corpora grow in build-fuzz/corpus/ from run to run. Prints the runs per target and any
# failure (the input that caused it is kept as build-fuzz/<target>-crash-*).
# Usage: bash bench/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
jobs=${JOBS:-2}
targets=(ini_fuzz request_params_fuzz session_codec_fuzz)

command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARN_FUZZ=ON -DTARN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}" >/dev/null

# Seeds: the example configuration, bodies the pages send, a cookie-shaped value.
seed() { mkdir -p "build-fuzz/corpus/$1"; printf '%s' "$3" >"build-fuzz/corpus/$1/$2"; }
seed ini_fuzz example "$(cat config/config.example.ini)"
seed ini_fuzz quoted $'a = "x # y"\nb = `multi\nline`\nc = """t"""\nd = long \\\n  value ; note\n[s]\nk: 0x1_f\n'
seed request_params_fuzz login $'page=2&limit=10&id=7\n{"username":"admin","password":"pw"}'
seed request_params_fuzz user $'id=-1\n{"ID":0,"user_name":"u","password":"p","is_admin":true,"CreatedAt":"2024-01-01T00:00:00Z"}'
seed request_params_fuzz rule $'id=%31\n{"id":12,"repo_id":"3","acl_name":"rw","group_id":"1","user_id":"0"}'
seed session_codec_fuzz cookie 'AAAAAGshXrDiEVkTxa2so3ph6YXJNBbqxpNOAURx5CtVLTCA_uXlXzj6bD92uUi02s6BgM07Vy'

failed=0
printf '%-22s %14s %10s  %s\n' target runs "exec/s" result
for target in "${targets[@]}"; do
  log=build-fuzz/$target.log
  status=ok
  (cd build-fuzz && "./$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$target-" \
    "corpus/$target" >"$target.log" 2>&1) || { status="FAILED (see $log)"; failed=1; }
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  if [ -z "$runs" ]; then runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#'); fi
  printf '%-22s %14s %10s  %s\n' "$target" "${runs:-?}" "$(awk -v r="${runs:-0}" -v s="$secs" 'BEGIN {printf "%.0f", r/s}')" "$status"
done
exit "$failed"
