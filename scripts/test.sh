#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests (ctest, built with
# AddressSanitizer and UndefinedBehaviorSanitizer), then the black-box API tests and the
# headless-browser tests (node --test) against the Release build/tarn-manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
werror=OFF; [ "${CI:-}" = true ] && werror=ON
jobs=$(nproc)
bash scripts/build.sh -DTARN_WERROR=$werror
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_WERROR=$werror >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests
(cd build-asan && ctest --output-on-failure -j"$jobs")
node --test --test-concurrency=2 tests/api/ tests/browser/
