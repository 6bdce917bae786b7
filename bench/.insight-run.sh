#!/usr/bin/env bash
# The insight questions against large databases, in one run. Prints figures; never passes
# or fails on them.
#   1. One root with 50,000 rules (or as many as asked) over 100 projects, 10,000 accounts,
#      1,000 groups and 200 roles (the database of bench/access_files.sh):
#      - effective access of the account with the most rules of its own, every project path;
#      - the preview of a sync before any sync (every line new), and after a sync with one
#        project rule in five hundred changed, without Subversion's check (its own work)
#        and once with it.
#   2. 100 roots (or as many as asked), each with 5 projects and 100 rules, beside the same
#      accounts, groups and roles: every root synced, then a third given one more rule and a
#      tenth edited by hand; the drift state of all roots, as the root list asks for it.
# Each question runs inside one process (insight_bench), then through the server over HTTP.
# Usage: bash bench/insight.sh [repeats, default 9] [rules, default 50000] [roots, default 100]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-9}
rules=${2:-50000}
roots=${3:-100}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target insight_bench tarn-manager >/dev/null
driver="$build/insight_bench"
source bench/lib.sh

work=$(mktemp -d /tmp/tarn-insight-bench.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  if [ -z "${TARN_BENCH_KEEP:-}" ]; then rm -rf "$work"; else echo "work directory: $work"; fi
}
trap cleanup EXIT
empty_pair() { mkdir -p "$1"; : >"$1/authz"; : >"$1/passwd"; }
# The driver's own lines, without the SQL log's slow-statement lines, indented by $1.
figures() { grep -v '\[SQL\]' | sed "s/^/$1/"; }
now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# through_server DB NAME PATH...: starts the server on a copy of DB, signs in, and prints the
# median answer time of GET PATH (each asked `repeats` times, one after the other).
through_server() {
  local db=$1 name=$2
  shift 2
  local dir="$work/server-$name"
  mkdir -p "$dir"
  cp "$db" "$dir/tarn.db"
  start_tarn "$dir" "$PWD/$build/tarn-manager"
  server_pid=$tarn_pid
  local cookie
  cookie=$(tarn_login admin bench-admin)
  for path in "$@"; do
    : >"$dir/ms"
    for _ in $(seq "$repeats"); do
      local t0 t1 answer
      t0=$(now_ms)
      answer=$(curl -s -H "Cookie: $cookie" "http://127.0.0.1:$tarn_port$path")
      t1=$(now_ms)
      case "$answer" in '{"code":200'*) ;; *) echo "  $path failed: ${answer:0:300}" >&2; return 1 ;; esac
      awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}' >>"$dir/ms"
    done
    echo "  through the server, GET $path: median $(median <"$dir/ms") ms ($(echo "$answer" | wc -c) bytes)"
  done
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

echo "insight questions, median of $repeats runs each (load: $(cut -d' ' -f1-3 /proc/loadavg))"

# --- 1. One large root -------------------------------------------------------------------
one="$work/one.db"
conf="$work/conf"
empty_pair "$conf"
"$driver" init "$one"
seed_access_rules "$one" "$rules"
sqlite3 "$one" "UPDATE repos SET repo_conf_dir = '$conf' WHERE id = 1"
user=$(sqlite3 "$one" "SELECT user_id FROM project_users WHERE deleted_at IS NULL AND user_id <> 0
  GROUP BY user_id ORDER BY count(*) DESC LIMIT 1")
echo "one root, $rules rules over 100 projects; account $user has the most rules of its own:"
"$driver" effective "$one" 1 "$user" "$repeats" | figures '  '
echo "  preview before the first sync (every line new), without svnauthz:"
"$driver" preview "$one" 1 "$conf" /bin/true "$repeats" | figures '    '
"$driver" sync "$one" 1 "$conf" | figures ''
sqlite3 "$one" "UPDATE project_users SET acl_name = CASE acl_name WHEN 'r' THEN 'rw' ELSE 'r' END WHERE id % 500 = 1"
echo "  preview after a sync and a change of one project rule in 500, without svnauthz:"
"$driver" preview "$one" 1 "$conf" /bin/true "$repeats" | figures '    '
echo "  the same with svnauthz validate (once):"
"$driver" preview "$one" 1 "$conf" /usr/bin/svnauthz 1 | figures '    '
through_server "$one" one "/api/repos/effective_access?id=1&user_id=$user" "/api/repos/path_access?id=1&path=/trunk/module5"

# --- 2. Many roots -----------------------------------------------------------------------
many="$work/many.db"
"$driver" init "$many"
seed_access_rules "$many" 0
last=$((roots + 1))
sqlite3 "$many" >/dev/null <<SQL
.bail on
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $roots * 100) INSERT INTO n SELECT i FROM c;
UPDATE repos SET repo_conf_dir = '$work/roots/1/conf' WHERE id = 1;
INSERT INTO repos (id, created_at, updated_at, repo_name, repo_svn_addr, repo_linux_dir, repo_conf_dir, is_delete)
  SELECT i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'root' || i, 'svn://127.0.0.1/', '/srv/r' || i,
         '$work/roots/' || i || '/conf', 0 FROM n WHERE i BETWEEN 2 AND $last;
INSERT INTO repo_projects (id, created_at, updated_at, repo_id, proj_name, is_delete)
  SELECT 100 + i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 2 + (i - 1) / 5, 'proj' || ((i - 1) % 5),
         0 FROM n WHERE i <= $roots * 5;
CREATE TEMP TABLE h AS SELECT i, (i * 2654435761) % 4294967291 AS h FROM n;
-- Per root: 20 rules on the root, 80 on 4 paths of its 5 projects; users, roles, both.
INSERT INTO repo_users (created_at, updated_at, repo_id, user_id, role_id, is_admin, acl_name)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 2 + (i - 1) / 20,
         CASE WHEN i % 20 < 15 OR i % 20 = 19 THEN h % 10000 + 1 ELSE 0 END,
         CASE WHEN i % 20 >= 15 THEN (h / 7) % 200 + 1 ELSE 0 END, 0,
         CASE WHEN (h / 13) % 10 < 7 THEN 'r' ELSE 'rw' END
  FROM h WHERE i <= $roots * 20;
INSERT INTO project_users (created_at, updated_at, proj_path, proj_id, user_id, role_id, is_admin, acl_name)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE (h / 1000000) % 4 WHEN 0 THEN '/' WHEN 1 THEN '/trunk' WHEN 2 THEN '/branches' ELSE '/trunk/doc' END,
         100 + ((i - 1) / 80) * 5 + (h / 10000) % 5 + 1,
         CASE WHEN i % 20 < 15 OR i % 20 = 19 THEN h % 10000 + 1 ELSE 0 END,
         CASE WHEN i % 20 >= 15 THEN (h / 7) % 200 + 1 ELSE 0 END, 0,
         CASE WHEN (h / 13) % 10 < 7 THEN 'r' ELSE 'rw' END
  FROM h WHERE i <= $roots * 80;
COMMIT;
SQL
for i in $(seq 1 "$last"); do
  empty_pair "$work/roots/$i/conf"
  "$driver" sync "$many" "$i" "$work/roots/$i/conf" | figures ''
done
# A third of the roots get one more rule; a tenth are edited by hand.
sqlite3 "$many" "INSERT INTO repo_users (created_at, updated_at, repo_id, user_id, role_id, is_admin, acl_name)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', id, 1, 0, 0, 'rw' FROM repos WHERE id % 3 = 0"
for i in $(seq 5 10 "$last"); do printf '\n[/]\nmallory = rw\n' >>"$work/roots/$i/conf/authz"; done
echo "$last roots, each with 5 projects and 100 rules, 10,000 accounts, 1,000 groups ($(du -sh "$work/roots" | cut -f1) of access files):"
"$driver" drift "$many" "$repeats" | figures '  '
through_server "$many" many "/api/repos/acl_drift" "/api/repos/list_all_repos"
