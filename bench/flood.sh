#!/usr/bin/env bash
# Connection flood run (bench/flood.py): a fresh server under a low descriptor limit, 300
# clients that send half a request, then the same while the server is out of descriptors.
# Prints whether and when a normal request is served during and after, and the CPU used.
# TARN_BINARY=path runs another build (an older one, to compare).
# Usage: bash bench/flood.sh [descriptor limit, default 256] [clients, default 300]
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${1:-256}
clients=${2:-300}
[ -x build/tarn-manager ] || bash scripts/build.sh >/dev/null

source bench/lib.sh
tarn_scratch flood
# start_tarn runs the server in a subshell; the limit set here is inherited by it alone.
( ulimit -n "$limit"; start_tarn "$work/tarn" "${TARN_BINARY:-$PWD/build/tarn-manager}"; echo "$tarn_port $tarn_pid" >"$work/started" )
read -r tarn_port tarn_pid <"$work/started"
echo "server pid $tarn_pid, descriptor limit $limit, $clients clients"
python3 bench/flood.py --port "$tarn_port" --pid "$tarn_pid" --clients "$clients" --fd-squeeze
