#!/usr/bin/env bash
# Installs what is missing, builds, writes a default configuration if there is none and
# starts the server in the foreground from the repository root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
bash scripts/build.sh
bash scripts/write-config.sh
exec ./build/tarn-manager
