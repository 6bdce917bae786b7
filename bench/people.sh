# Sourced by bench/run.sh after its own runs (uses its $work, $tarn_port, $cookie, measure and
# results). Seeds 10,000 accounts, 10,000 groups in a tree several levels deep and 10,000 role
# assignments, then measures the user list and the assignment list under load and times the
# whole-tree read with sequential requests.

people_db="$work/tarn/tarn.db"
people_url="http://127.0.0.1:$tarn_port/api/user"

# One transaction while the server runs (the database is in WAL mode). IDs are taken above
# whatever is stored already so the tree's parent links stay right.
# Groups: the first 20 are top-level, every later one hangs under an earlier one with at most
# five children each, which gives a tree about five levels deep.
people_seed() {
  sqlite3 "$people_db" >/dev/null <<'SQL'
.bail on
.timeout 5000
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000) INSERT INTO n SELECT i FROM c;
CREATE TEMP TABLE base AS SELECT
  (SELECT coalesce(max(id), 0) FROM users) AS u,
  (SELECT coalesce(max(id), 0) FROM "groups") AS g,
  (SELECT coalesce(max(id), 0) FROM roles) AS r;
INSERT INTO users (id, created_at, updated_at, user_name, password, user_nick_name, user_real_name, user_mail, is_auth, is_delete, is_admin)
  SELECT base.u + i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'bench' || i, 'pw' || i,
         'nick' || i, 'Bench User ' || i, 'bench' || i || '@example.com', i % 2, 0, 0 FROM n, base;
INSERT INTO "groups" (id, created_at, updated_at, group_pid, group_avatar, group_name, group_py_name, group_desc)
  SELECT base.g + i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00',
         CASE WHEN i <= 20 THEN 0 ELSE base.g + (i - 21) / 5 + 1 END,
         'icon.png', 'Group ' || i, 'bench_group' || i, 'benchmark group' FROM n, base;
INSERT INTO roles (id, created_at, updated_at, role_name, role_py_name, role_desc)
  SELECT base.r + i, '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', 'Role ' || i, 'bench_role' || i, ''
  FROM n, base WHERE i <= 20;
INSERT INTO role_group_users (created_at, updated_at, role_id, user_id, group_id)
  SELECT '2024-01-01 00:00:00+00:00', '2024-01-01 00:00:00+00:00', base.r + 1 + i % 20, base.u + i, base.g + i FROM n, base;
COMMIT;
SQL
}

# A failed seed must not end run.sh before it prints the runs it already has.
if ! people_seed; then
  echo "bench/people.sh: seeding $people_db failed; the people runs are skipped" >&2
  return 0
fi

results[list_page]=$(measure -H "Cookie: $cookie" "$people_url/list_page?page=1&limit=10")
results[assignments]=$(measure -H "Cookie: $cookie" "$people_url/list_role_group_user_page?page=1&limit=10")
extra_runs=(list_page assignments)

# The whole tree, one request at a time: median and slowest of 50 (after one warm-up).
people_tree_bytes=$(curl -s -o /dev/null -w '%{size_download}' -H "Cookie: $cookie" "$people_url/list_tree_group")
people_tree_ms=$(for _ in $(seq 50); do
  curl -s -o /dev/null -w '%{time_total}\n' -H "Cookie: $cookie" "$people_url/list_tree_group"
done | sort -n | awk '{t[NR] = $1 * 1000} END {printf "median %.1f ms, slowest %.1f ms", t[int((NR + 1) / 2)], t[NR]}')
timings="list_tree_group, 10,000 groups ($((people_tree_bytes / 1024)) KiB), 50 sequential requests: $people_tree_ms"
