#!/usr/bin/env bash
# Access-file run against the sqlite3 command-line shell, in one run: seeds a database with
# 10,000 accounts, 1,000 groups (two memberships per account), 200 roles with 1,000
# assignments, 100 projects and 50,000 rules (or as many as asked) of root 1 (a tenth on the root, the rest on
# 20 paths per project; three in four for a user, one in five for a role, one in twenty
# for both; a few of every kind soft-deleted), then times
#   - one SyncRepoAcl2Local run (snapshot, render, svnauthz validate, write),
#   - the same run with the check replaced by /bin/true (the run's own share), and
#   - the sqlite3 shell running the same six queries and printing one line per row,
# each as a whole process, several times over, and reports medians, the ratios and the
# peak RSS of the process doing the run. Prints figures; never passes or fails on them.
# Usage: bash bench/access_files.sh [repeats, default 7] [rules, default 50000]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-7}
rules=${2:-50000}

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target access_files_bench tarn-manager >/dev/null
driver="$build/access_files_bench"

# TARN_BENCH_KEEP=1 keeps the database and files for a closer look (the path is printed).
work=$(mktemp -d /tmp/tarn-access-bench.XXXXXX)
if [ -z "${TARN_BENCH_KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work directory: $work"; fi
db="$work/tarn.db"
conf="$work/conf"
mkdir -p "$conf"
: >"$conf/authz"
: >"$conf/passwd"
chmod 640 "$conf/authz" "$conf/passwd"

"$driver" init "$db" >/dev/null
source bench/lib.sh
seed_access_rules "$db" "$rules"

# The six queries of the run (kept in step with src/app/service/access_files_snapshot.cpp,
# which drops duplicate rows as it reads them where these say DISTINCT), each printing what
# its rows become: "name = right", "@group = right", "group = user".
cat >"$work/queries.sql" <<'SQL'
SELECT gp || ' = ' || un FROM (SELECT DISTINCT g.group_py_name AS gp, u.user_name AS un FROM user_groups ug
  JOIN users u ON u.id = ug.user_id JOIN "groups" g ON g.id = ug.group_id
  WHERE ug.deleted_at IS NULL AND u.deleted_at IS NULL);
SELECT un || ' = ' || acl FROM (SELECT DISTINCT u.user_name AS un, r.acl_name AS acl FROM repo_users r
  JOIN users u ON u.id = r.user_id WHERE r.repo_id = 1 AND r.deleted_at IS NULL AND u.deleted_at IS NULL);
SELECT CASE WHEN un <> '' THEN un || ' = ' || acl ELSE '' END || char(10) || CASE WHEN gp <> '' THEN '@' || gp || ' = ' || acl ELSE '' END
  FROM (SELECT DISTINCT r.acl_name AS acl, IFNULL(u.user_name, '') AS un, IFNULL(g.group_py_name, '') AS gp
  FROM repo_users r JOIN role_group_users a ON a.role_id = r.role_id
  LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL LEFT JOIN "groups" g ON g.id = a.group_id
  WHERE r.repo_id = 1 AND r.role_id <> 0 AND r.deleted_at IS NULL AND a.deleted_at IS NULL);
SELECT '[' || pn || ':' || pp || '] ' || un || ' = ' || acl FROM (SELECT DISTINCT pu.proj_path AS pp,
  p.proj_name AS pn, pu.acl_name AS acl, u.user_name AS un FROM project_users pu
  JOIN repo_projects p ON p.id = pu.proj_id JOIN users u ON u.id = pu.user_id
  WHERE p.repo_id = 1 AND pu.deleted_at IS NULL AND p.deleted_at IS NULL AND u.deleted_at IS NULL);
SELECT '[' || pn || ':' || pp || '] ' || CASE WHEN un <> '' THEN un || ' = ' || acl ELSE '' END || char(10) || CASE WHEN gp <> '' THEN '@' || gp || ' = ' || acl ELSE '' END
  FROM (SELECT DISTINCT pu.proj_path AS pp, p.proj_name AS pn, pu.acl_name AS acl, IFNULL(u.user_name, '') AS un,
  IFNULL(g.group_py_name, '') AS gp FROM project_users pu JOIN repo_projects p ON p.id = pu.proj_id
  JOIN role_group_users a ON a.role_id = pu.role_id
  LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL LEFT JOIN "groups" g ON g.id = a.group_id
  WHERE p.repo_id = 1 AND pu.role_id <> 0 AND pu.deleted_at IS NULL AND p.deleted_at IS NULL AND a.deleted_at IS NULL);
SELECT user_name || ' = ' || password FROM users WHERE deleted_at IS NULL ORDER BY id;
SQL

now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The driver's standard output also carries the SQL log's slow-statement lines; only its
# own figure lines are kept. One warm-up of each, so both read a database already in the page cache.
"$driver" sync "$db" "$conf" >/dev/null
sqlite3 "$db" <"$work/queries.sql" >"$work/cli.out"

: >"$work/ours.ms"
: >"$work/own.ms"
: >"$work/cli.ms"
: >"$work/inner.txt"
: >"$work/inner-own.txt"
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }
for _ in $(seq "$repeats"); do
  t0=$(now_ms)
  "$driver" sync "$db" "$conf" | grep 'sync_ms=' >>"$work/inner.txt"
  t1=$(now_ms)
  "$driver" sync "$db" "$conf" /bin/true | grep 'sync_ms=' >>"$work/inner-own.txt"
  t2=$(now_ms)
  sqlite3 "$db" <"$work/queries.sql" >"$work/cli.out"
  t3=$(now_ms)
  elapsed "$t0" "$t1" >>"$work/ours.ms"
  elapsed "$t1" "$t2" >>"$work/own.ms"
  elapsed "$t2" "$t3" >>"$work/cli.ms"
done

field() { sed "s/.*$1=\([0-9.]*\).*/\1/" "$2"; }
ours=$(median <"$work/ours.ms")
own=$(median <"$work/own.ms")
cli=$(median <"$work/cli.ms")
inner=$(field sync_ms "$work/inner.txt" | median)
inner_own=$(field sync_ms "$work/inner-own.txt" | median)
rss=$(cat "$work/inner.txt" "$work/inner-own.txt" | sed 's/.* rss_kib=\([0-9]*\).*/\1/' | sort -n | tail -1)
child_rss=$(field svnauthz_rss_kib "$work/inner.txt" | sort -n | tail -1)
check=$( { /usr/bin/time -f '%e s, %M KiB' svnauthz validate "$conf/authz" >/dev/null; } 2>&1 | tail -1)

echo "access files, root 1 of a seeded database with $rules rules, median of $repeats runs each (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
"$driver" parts "$db" "$conf" | grep 'snapshot_ms=' | sed 's/^/  step by step: /'
echo "  sqlite3 shell output: $(wc -l <"$work/cli.out") lines, $(wc -c <"$work/cli.out") bytes"
echo "  SyncRepoAcl2Local, whole process: ${ours} ms (the call: ${inner} ms)"
echo "  the same with the svnauthz check left out: ${own} ms (the call: ${inner_own} ms)"
echo "  svnauthz validate of the written authz alone: $check"
echo "  sqlite3 shell, the six queries: ${cli} ms"
awk -v a="$ours" -v o="$own" -v b="$cli" \
  'BEGIN {printf "  ratio to the shell: %.2f with the check, %.2f without\n", a / b, o / b}'
echo "  peak RSS of the process doing the run: $((rss / 1024)) MiB; of its svnauthz child: $((child_rss / 1024)) MiB"

# The same run through the server itself, as "立即同步权限到项目" makes it: the answer's time
# and the server's peak resident size (VmHWM) before and after the request.
server="$work/server"
mkdir -p "$server"
cp "$db" "$server/tarn.db"
sqlite3 "$server/tarn.db" "UPDATE repos SET repo_conf_dir = '$conf' WHERE id = 1"
start_tarn "$server" "$PWD/$build/tarn-manager"
server_pid=$tarn_pid
trap 'kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
cookie=$(tarn_login admin bench-admin)
port=$tarn_port
hwm() { awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$server_pid/status"; }
before=$(hwm)
: >"$work/server.ms"
for _ in $(seq "$repeats"); do
  t0=$(now_ms)
  answer=$(curl -s -X POST -H "Cookie: $cookie" --data '{"id":"1"}' "http://127.0.0.1:$port/api/repos/sync_repo_acl_to_local")
  t1=$(now_ms)
  case "$answer" in *配置信息同步成功*) ;; *) echo "  the server's sync failed: $answer" >&2; exit 1 ;; esac
  elapsed "$t0" "$t1" >>"$work/server.ms"
done
echo "  through the server (POST sync_repo_acl_to_local): $(median <"$work/server.ms") ms; server peak RSS $before MiB before, $(hwm) MiB after"
