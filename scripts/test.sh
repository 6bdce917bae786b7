#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests (ctest), black-box
# API tests and browser tests (node --test) against build/tarn-manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
werror=OFF; [ "${CI:-}" = true ] && werror=ON
bash scripts/build.sh -DTARN_WERROR=$werror
(cd build && ctest --output-on-failure -j"$(nproc)")
node --test --test-concurrency=2 tests/api/ tests/browser/
