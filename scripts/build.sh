#!/usr/bin/env bash
# Builds build/tarn-manager (Release). Usage: build.sh [extra cmake -D options...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF "$@" >/dev/null
cmake --build build -j"$(nproc)"
