#!/usr/bin/env bash
# Writes config/config.ini when it is absent: random 32-byte session keys and a random
# administrator password, printed once. An existing file is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f config/config.ini ] && exit 0
mkdir -p config
rand() { head -c 256 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c "$1"; }
admin_pw=$(rand 16)
reset_pw=$(rand 12)
umask 077
sed -e "s/^session_hash_key = .*/session_hash_key = $(rand 32)/" \
    -e "s/^session_block_key = .*/session_block_key = $(rand 32)/" \
    -e "s/^reset_password = .*/reset_password = $reset_pw/" \
    -e "s/^password = .*/password = $admin_pw/" \
    config/config.example.ini > config/config.ini
echo "config/config.ini written. Administrator: admin / $admin_pw (shown once; change it in config/config.ini)"
