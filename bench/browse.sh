#!/usr/bin/env bash
# Browsing through svn, against the bare svn client doing the same, in one run on 127.0.0.1:
#   - one level of a directory of 1,000 entries: POST list_root_dir_child vs `svn list -v`,
#   - a file of 10,000 lines: GET look_file_content vs `svn cat`,
#   - 64 connections unfolding a directory for 10 s (wrk): answers that are not a success,
#     and the server's peak resident size.
# Prints figures; never passes or fails on them. Usage: bash bench/browse.sh [repeats, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-15}
bash scripts/build.sh >/dev/null
work=$(mktemp -d /tmp/tarn-browse-bench.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
source bench/lib.sh
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# A root with one repository, served by svnserve; user "bench" may read and write it.
root="$work/root"
mkdir -p "$root/conf"
printf '[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\nauthz-db = authz\nrealm = bench\n' >"$root/conf/svnserve.conf"
: >"$root/conf/authz"
: >"$root/conf/passwd"
svnadmin create "$root/web"
svn_port=$(free_port)
svnserve -d --foreground --listen-host 127.0.0.1 --listen-port "$svn_port" -r "$root" \
  --config-file "$root/conf/svnserve.conf" &
pids+=($!)
printf '[groups]\n\n[/]\nbench = rw\n' >"$root/conf/authz"
printf '[users]\nbench = bench-pw\n' >"$root/conf/passwd"
content="$work/content"
mkdir -p "$content/big"
for i in $(seq 1000); do echo "$i" >"$content/big/file-$i.txt"; done
seq 1 20000 | sed 's/^/line /' >"$content/lines.txt"
svn_cfg="$work/svn-config"
mkdir -p "$svn_cfg"
bare() { echo bench-pw | svn --non-interactive --no-auth-cache --config-dir "$svn_cfg" --username bench --password-from-stdin "$@"; }
for _ in $(seq 50); do bare list -- "svn://127.0.0.1:$svn_port/web" >/dev/null 2>&1 && break; sleep 0.1; done
bare import -q -m content "$content" -- "svn://127.0.0.1:$svn_port/web"

# The server, with the root registered, the repository found on disk and the user made.
start_tarn "$work/tarn" "$PWD/build/tarn-manager"
pids+=("$tarn_pid")
url="http://127.0.0.1:$tarn_port"
admin=$(tarn_login admin bench-admin)
curl -s -o /dev/null -H "Cookie: $admin" --data "{\"repo_name\":\"bench\",\"repo_svn_addr\":\"svn://127.0.0.1:$svn_port\",\"repo_linux_dir\":\"$root\",\"repo_conf_dir\":\"$root/conf\"}" "$url/api/repos/add_repos"
curl -s -o /dev/null -H "Cookie: $admin" --data '{"id":1}' "$url/api/repos/sync_local_repos"
curl -s -o /dev/null -H "Cookie: $admin" --data '{"ID":0,"user_name":"bench","password":"bench-pw"}' "$url/api/user/add_user"
cookie=$(tarn_login bench bench-pw)
dir="svn://127.0.0.1:$svn_port/web/big/"
file="svn://127.0.0.1:$svn_port/web/lines.txt"
check=$(curl -s -H "Cookie: $cookie" --data "{\"svn_addr\":\"$dir\"}" "$url/api/repos/list_root_dir_child" | grep -o '"isParent"\|file-[0-9]*.txt' | wc -l)
[ "$check" -ge 1000 ] || { echo "the server did not list the directory ($check entries)" >&2; exit 1; }

# Both sides are timed from one Python process: the server over one kept-alive connection,
# the bare client started with subprocess. Each side pays for exactly one svn child per call
# and neither pays for starting an HTTP client (curl alone takes ~30 ms to start here).
python3 - "$repeats" "$tarn_port" "$cookie" "$dir" "$file" "$svn_cfg" "$work" <<'PY'
import http.client, subprocess, sys, time, urllib.parse
repeats, port = int(sys.argv[1]), int(sys.argv[2])
cookie, dir_addr, file_addr, cfg, work = sys.argv[3:]
conn = http.client.HTTPConnection("127.0.0.1", port)

def server(method, path, body=None):
    conn.request(method, path, body=body, headers={"Cookie": cookie})
    if not conn.getresponse().read():
        raise SystemExit("the server gave an empty answer")

def bare(command, address, head_lines=None):
    child = subprocess.Popen(["svn", "--non-interactive", "--no-auth-cache", "--config-dir", cfg, *command,
                              "--username", "bench", "--password-from-stdin", "--", address + "@"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    child.stdin.write(b"bench-pw\n")
    child.stdin.close()
    lines = 0
    for _ in child.stdout:  # like `| head -n N`: stop reading once enough lines came
        lines += 1
        if head_lines and lines == head_lines:
            break
    if head_lines:
        child.kill()
    child.wait()

def timed(name, call):
    with open(f"{work}/{name}", "w") as out:
        for _ in range(repeats):
            t0 = time.perf_counter()
            call()
            out.write(f"{(time.perf_counter() - t0) * 1000:.1f}\n")

timed("bare-list", lambda: bare(["list", "-v"], dir_addr))
timed("tarn-list", lambda: server("POST", "/api/repos/list_root_dir_child", '{"svn_addr":"%s"}' % dir_addr))
timed("bare-cat", lambda: bare(["cat"], file_addr, head_lines=10000))
encoded = urllib.parse.quote(file_addr, safe="")
timed("tarn-cat", lambda: server("GET", f"/repos/look_file_content?id={encoded}"))
PY

# 64 connections unfolding the project's top level for 10 s; every answer must be a success.
cat >"$work/browse.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"svn_addr":"svn://127.0.0.1:$svn_port/web"}'
wrk.headers["Cookie"] = "$cookie"
local failed = 0
function response(status, headers, body)
  if status ~= 200 or not body:find('"code":200', 1, true) then failed = failed + 1 end
end
function done(summary, latency, requests)
  io.write(string.format("failed answers: %d\n", failed))
end
LUA
load=$(wrk -t2 -c64 -d10s --timeout 30s -s "$work/browse.lua" "$url/api/repos/list_root_dir_child" 2>&1)
hwm=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$tarn_pid/status")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
bl=$(median <"$work/bare-list"); tl=$(median <"$work/tarn-list")
bc=$(median <"$work/bare-cat"); tc=$(median <"$work/tarn-cat")
echo "browsing through svn, medians of $repeats runs (load: $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  one level of 1,000 entries: svn list -v ${bl} ms; list_root_dir_child ${tl} ms ($(ratio "$tl" "$bl")x)"
echo "  10,000 of 20,000 lines: svn cat, first 10,000 lines ${bc} ms; look_file_content ${tc} ms ($(ratio "$tc" "$bc")x)"
echo "  64 connections, 10 s: $(echo "$load" | awk '/Requests\/sec/ {print $2}') req/s, $(echo "$load" | grep 'failed answers'), \
$(echo "$load" | grep -c 'Socket errors' | sed 's/^0$/no socket errors/;s/^1$/socket errors: see wrk/'); peak RSS ${hwm} MB"
