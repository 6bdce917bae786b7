# What the benchmark scripts share; source it from the repository root.

# tarn_scratch NAME: makes $work, a temporary directory, and on exit stops the server that
# start_tarn started (tarn_pid) and removes the directory.
tarn_scratch() {
  work=$(mktemp -d "/tmp/tarn-$1.XXXXXX")
  trap '[ -n "${tarn_pid:-}" ] && kill "$tarn_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# start_tarn DIR BINARY: runs BINARY in working directory DIR (a tarn.db already there is
# used) with a configuration of its own: random session keys, administrator admin /
# bench-admin, a free port. Sets tarn_port and tarn_pid and returns once it listens.
start_tarn() {
  local dir=$1 binary=$2
  tarn_port=$(free_port)
  mkdir -p "$dir/config"
  ln -sfn "$PWD/static" "$dir/static"
  cat >"$dir/config/config.ini" <<CONF
db_sqlite = true
port = $tarn_port
session_hash_key = $(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
session_block_key = $(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
reset_password = bench-reset
[sqlite]
dbname = tarn.db
[admin]
username = admin
password = bench-admin
[log]
path = ./logs
file = tarn.log
level = info
CONF
  (cd "$dir" && exec "$binary" >/dev/null 2>"$dir/stderr") &
  tarn_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$tarn_port/user/login" && return 0; sleep 0.1; done
  echo "bench: the server in $dir did not listen" >&2
  return 1
}

# tarn_login USER PASSWORD: prints the session cookie ("tarnsession=...") of that sign-in.
tarn_login() {
  curl -s -D - -o /dev/null -X POST --data "{\"username\":\"$1\",\"password\":\"$2\"}" \
    "http://127.0.0.1:$tarn_port/api/user/login" | sed -n 's/^Set-Cookie: \(tarnsession=[^;]*\).*/\1/Ip'
}

# bench_setup NAME [BINARY]: sets `binary` (BINARY, or build/tarn-manager, built when missing)
# and `work`, a fresh directory under /tmp that is removed at exit together with the server
# start_tarn started last.
bench_setup() {
  binary=$(realpath -m "${2:-build/tarn-manager}")
  [ -x "$binary" ] || bash scripts/build.sh >/dev/null
  work=$(mktemp -d "/tmp/tarn-$1.XXXXXX")
  trap 'if [ -n "${tarn_pid:-}" ]; then kill "$tarn_pid"; wait "$tarn_pid"; fi 2>/dev/null; rm -rf "$work"' EXIT
}

# seed_access_rules DB RULES: fills the tables of DB (made by a driver's "init") with 10,000
# accounts (one in a hundred soft-deleted), 1,000 groups (two memberships per account),
# 200 roles with 1,000 assignments, root 1 with 100 projects, and RULES rules of root 1 (a
# tenth on the root, the rest on 20 paths per project; three in four for a user, one in
# five for a role, one in twenty for both; a few of every kind soft-deleted).
seed_access_rules() {
  local db=$1 rules=$2
  local root_rules=$((rules / 10))
  local project_rules=$((rules - root_rules))
  local numbers=$((project_rules > 10000 ? project_rules : 10000))
# Pseudo-random but fixed choices: products with primes, taken modulo the table sizes.
sqlite3 "$db" >/dev/null <<SQL
.bail on
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $numbers) INSERT INTO n SELECT i FROM c;
INSERT INTO users (id, created_at, updated_at, deleted_at, user_name, password, is_auth, is_delete, is_admin)
  SELECT i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i % 100 = 0 THEN '2024-02-01 00:00:00+00:00' END,
         'user' || i, 'pw-' || ((i * 7919) % 1000003), 1, 0, 0 FROM n WHERE i <= 10000;
INSERT INTO "groups" (id, created_at, updated_at, group_pid, group_name, group_py_name)
  SELECT i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 0, 'Group ' || i, 'group' || i
  FROM n WHERE i <= 1000;
INSERT INTO user_groups (created_at, updated_at, deleted_at, user_id, group_id)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', NULL, i, (i * 31) % 1000 + 1
  FROM n WHERE i <= 10000;
INSERT INTO user_groups (created_at, updated_at, deleted_at, user_id, group_id)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i % 50 = 0 THEN '2024-02-01 00:00:00+00:00' END, i, (i * 97 + 13) % 1000 + 1
  FROM n WHERE i <= 10000;
INSERT INTO roles (id, created_at, updated_at, role_name, role_py_name)
  SELECT i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'Role ' || i, 'role' || i
  FROM n WHERE i <= 200;
-- Half for a user, four in ten for a group, one in ten for both.
INSERT INTO role_group_users (created_at, updated_at, deleted_at, role_id, user_id, group_id)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i % 50 = 3 THEN '2024-02-01 00:00:00+00:00' END, i % 200 + 1,
         CASE WHEN i % 10 < 5 OR i % 10 = 9 THEN (i * 37) % 10000 + 1 ELSE 0 END,
         CASE WHEN i % 10 >= 5 THEN (i * 13) % 1000 + 1 ELSE 0 END
  FROM n WHERE i <= 1000;
INSERT INTO repos (id, created_at, updated_at, repo_name, repo_svn_addr, repo_linux_dir, repo_conf_dir, is_delete)
  VALUES (1, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'bench', 'svn://127.0.0.1/', '/srv/svn',
          '/srv/svn/conf', 0);
INSERT INTO repo_projects (id, created_at, updated_at, repo_id, proj_name, is_delete)
  SELECT i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 1, 'proj' || i, 0 FROM n WHERE i <= 100;
-- Rules: the kind (user, role, both) and whether deleted follow i; the user, role, project,
-- path and right come from a multiplicative hash of i, so that they vary independently.
CREATE TEMP TABLE h AS SELECT i, (i * 2654435761) % 4294967291 AS h FROM n;
INSERT INTO repo_users (created_at, updated_at, deleted_at, repo_id, user_id, role_id, is_admin, acl_name)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i % 50 = 7 THEN '2024-02-01 00:00:00+00:00' END, 1,
         CASE WHEN i % 20 < 15 OR i % 20 = 19 THEN h % 10000 + 1 ELSE 0 END,
         CASE WHEN i % 20 >= 15 THEN (h / 7) % 200 + 1 ELSE 0 END, 0,
         CASE WHEN (h / 13) % 10 < 7 THEN 'r' ELSE 'rw' END
  FROM h WHERE i <= $root_rules;
INSERT INTO project_users (created_at, updated_at, deleted_at, proj_path, proj_id, user_id, role_id, is_admin, acl_name)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i % 50 = 7 THEN '2024-02-01 00:00:00+00:00' END,
         CASE (h / 1000000) % 20 WHEN 0 THEN '/' WHEN 1 THEN '/trunk' WHEN 2 THEN '/branches' WHEN 3 THEN '/tags'
              ELSE '/trunk/module' || ((h / 1000000) % 20) END,
         (h / 10000) % 100 + 1,
         CASE WHEN i % 20 < 15 OR i % 20 = 19 THEN h % 10000 + 1 ELSE 0 END,
         CASE WHEN i % 20 >= 15 THEN (h / 7) % 200 + 1 ELSE 0 END, 0,
         CASE WHEN (h / 13) % 10 < 7 THEN 'r' ELSE 'rw' END
  FROM h WHERE i <= $project_rules;
COMMIT;
SQL
}
