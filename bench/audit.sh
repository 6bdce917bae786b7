#!/usr/bin/env bash
# What recording a write in the audit log costs: the administrators' writes through the
# services, without and inside an audit scope, side by side in one run (audit_bench).
# Prints figures; never passes or fails on them.
# Usage: bash bench/audit.sh [rounds, default 10] [writes per round, default 300] [only: the Nth write] [plain|audited]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target audit_bench >/dev/null
work=$(mktemp -d /tmp/tarn-audit-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/audit_bench" "$work" "${1:-10}" "${2:-300}" "${@:3}"
