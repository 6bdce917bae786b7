#!/usr/bin/env bash
# Runs as root on a clean Debian 12 beside tarn-manager_*.deb (see check-package.sh):
# installs it with dpkg (apt-get fetches what it depends on), starts the binary by hand as
# its service would, signs in, creates a project served by the supervised svnserve, checks
# that anonymous clients are refused, and that reinstalling keeps the configuration.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
step() { echo "== $*"; }
fail() { echo "PACKAGE CHECK FAILED: $*"; exit 1; }

step "dpkg -i (its dependencies are not installed yet)"
apt-get update -qq
dpkg -i ./tarn-manager_*.deb > install.out 2>&1 || true
step "apt-get -f install: the dependencies, then the package is configured"
apt-get -f install -y -qq --no-install-recommends >> install.out 2>&1 || { cat install.out; fail "apt-get -f install"; }
grep '^tarn-manager:' install.out || true
password=$(sed -n 's|.*Administrator: admin / \([A-Za-z0-9]*\) .*|\1|p' install.out | head -1)
[ -n "$password" ] || fail "postinst printed no administrator password"
dpkg-query -W -f='${Package} ${Version} ${Status}\n' tarn-manager
tarn-manager --version
getent passwd tarn-manager
stat -c '%a %U:%G %n' /etc/tarn-manager/config.ini /var/lib/tarn-manager /usr/share/tarn-manager/static/jquery-3.7.1.min.js

# The chroot shares the host's network: free ports, svnserve on the loopback address only.
web_port=$((20000 + RANDOM % 20000))
svn_port=$((web_port + 1))
sed -i -e "s/^port = .*/port = $web_port/" -e "s/^listen_port = .*/listen_port = $svn_port/" \
  -e "s/^listen_host =.*/listen_host = 127.0.0.1/" /etc/tarn-manager/config.ini
sum_before=$(sha256sum /etc/tarn-manager/config.ini)

apt-get install -y -qq --no-install-recommends curl > /dev/null
cd /var/lib/tarn-manager
# setpriv execs the server itself (and is started directly, not through a shell function,
# which would put a subshell in between), so $! is the manager and SIGTERM reaches it.
as_service=(setpriv --reuid tarn-manager --regid tarn-manager --init-groups)
step "start by hand as the service user: tarn-manager --config /etc/tarn-manager/config.ini"
"${as_service[@]}" tarn-manager --config /etc/tarn-manager/config.ini --check-config
start_ns=$(date +%s%N)
"${as_service[@]}" tarn-manager --config /etc/tarn-manager/config.ini > /tmp/tarn.out 2>&1 &
manager=$!
for _ in $(seq 150); do curl -s -o /dev/null "http://127.0.0.1:$web_port/user/login" && break; sleep 0.1; done
echo "serving after $(( ($(date +%s%N) - start_ns) / 1000000 )) ms"
base="http://127.0.0.1:$web_port"
api() { curl -s -b /tmp/jar -c /tmp/jar -H 'Content-Type: application/json' "$@"; }

step "sign in as admin"
answer=$(api -d "{\"username\":\"admin\",\"password\":\"$password\"}" "$base/api/user/login")
echo "$answer"
echo "$answer" | grep -q '"code":200' || fail "sign-in"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/static/jquery-3.7.1.min.js")" = 200 ] || fail "static files"

step "the default root, a project, a rule, the sync, svn as admin and anonymously"
api "$base/api/repos/list_all_repos"; echo
api -d '{"repo_id":"1","proj_name":"demo","proj_desc":"package check"}' "$base/api/repos/add_repos_ptoject"; echo
api -d '{"proj_id":"1","proj_path":"/","user_id":"1","role_id":"","acl_name":"rw"}' "$base/api/repos/add_project_acl"; echo
api -d '{"id":"1"}' "$base/api/repos/sync_repo_acl_to_local" | tee /tmp/sync.out; echo
grep -q '"code":200' /tmp/sync.out || fail "sync"
cfg=$(mktemp -d)
echo "$password" | svn list --non-interactive --no-auth-cache --config-dir "$cfg" --username admin --password-from-stdin \
  "svn://127.0.0.1:$svn_port/demo" && echo "admin: svn list works" || fail "svn list as admin"
if svn list --non-interactive --no-auth-cache --config-dir "$cfg" "svn://127.0.0.1:$svn_port/demo" 2>/tmp/anon.err; then
  fail "anonymous svn list succeeded"
fi
echo "anonymous: $(tail -1 /tmp/anon.err)"

step "stop (SIGTERM)"
kill -TERM "$manager"
status=0
wait "$manager" || status=$?
[ "$status" = 0 ] || fail "manager exit status $status"
echo "manager exit status 0"
cat /tmp/tarn.out
for comm in /proc/[0-9]*/comm; do
  if [ "$(cat "$comm" 2>/dev/null)" = svnserve ]; then fail "svnserve outlived the manager"; fi
done

step "reinstall: the configuration stays, no new password"
cd /
dpkg -i /root/project/tarn-manager_*.deb > reinstall.out 2>&1 || { cat reinstall.out; fail "reinstall"; }
[ "$(sha256sum /etc/tarn-manager/config.ini)" = "$sum_before" ] || fail "config.ini changed"
if grep -q 'Administrator:' reinstall.out; then fail "a password was printed again"; fi
echo "PACKAGE CHECK PASSED"
