#!/usr/bin/env bash
# Installs what building, running and testing need, and only what is missing, so a
# second run costs a few dpkg look-ups. Usage: install-deps.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."

run_pkgs=(g++ cmake make pkg-config libboost1.81-dev libboost-json1.81-dev
  libboost-url1.81-dev libboost-filesystem1.81-dev libctemplate-dev libsqlitecpp-dev
  libsqlite3-dev libspdlog-dev libfmt-dev libre2-dev libssl-dev zlib1g-dev
  subversion diffutils nodejs npm)
test_pkgs=(libgtest-dev libgmock-dev sqlite3 chromium nginx wrk curl)

want=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  # node and npm may come from outside Debian (the machine image ships its own)
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Front-end libraries (and playwright-core for the browser tests), pinned by package-lock.json.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

# static/ is laid out from node_modules at the paths the pages load. The registry's newest
# 2.9 layui is 2.9.13; it is served under the 2.9.20 path the pages name.
layui_dir=static/layui-v2.9.20/layui
if [ ! -f "$layui_dir/layui.js" ] || [ node_modules/layui/dist/layui.js -nt "$layui_dir/layui.js" ]; then
  mkdir -p "$layui_dir"
  cp -r node_modules/layui/dist/. "$layui_dir/"
fi
if [ ! -f static/jquery-3.7.1.min.js ]; then
  cp node_modules/jquery/dist/jquery.min.js static/jquery-3.7.1.min.js
fi
