// The manager as a Subversion host: with [svnserve] it lays out and registers its default
// root, runs svnserve beside itself (restarted when it dies, stopped with the manager), and
// the whole first-run walk works with the real svn client; what goes wrong with svnserve is
// said in the log and on standard error while the web application serves on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { execFileSync } = require('node:child_process');
const { startServer, freePort, waitForPort, makeWorkdir, sqlite } = require('../support/server');
const { svn } = require('../support/svn');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The [svnserve] section for a root below the working directory on a free loopback port. */
async function section(extra = {}) {
  const port = await freePort();
  return { port, svnserve: { enabled: 'true', root: 'data/svn', listen_host: '127.0.0.1', listen_port: String(port), public_host: '127.0.0.1', ...extra } };
}

/** Pids of the processes named `name` whose parent is `parentPid`. */
function childrenNamed(parentPid, name) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const close = stat.lastIndexOf(')');
    const comm = stat.slice(stat.indexOf('(') + 1, close);
    const [state, ppid] = stat.slice(close + 2).split(' ');
    if (comm === name && Number(ppid) === parentPid && state !== 'Z') pids.push(Number(entry));
  }
  return pids;
}

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

/** Polls `check` (async, truthy when done) every 100 ms for up to `limitMs`; resolves its last value. */
async function until(check, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value || Date.now() > deadline) return value;
    await sleep(100);
  }
}

const logOf = (dir) => { try { return fs.readFileSync(path.join(dir, 'logs', 'tarn.log'), 'utf8'); } catch { return ''; } };

test('first run: root laid out and registered, project and rule synced, checkout and commit, no anonymous access, svnserve restarted and stopped', async () => {
  const { port, svnserve } = await section();
  const s = await startServer({ svnserve });
  const root = path.join(fs.realpathSync(s.dir), 'data', 'svn');
  try {
    await waitForPort(port, s.child);
    const cookie = await s.login();
    const post = async (p, body) => (await s.request(p, { cookie, body })).json;

    // The default root, registered once, with files svnserve and the first sync can use.
    const roots = (await s.request('/api/repos/list_all_repos', { cookie })).json.data;
    assert.equal(roots.length, 1);
    assert.deepEqual([roots[0].repo_svn_addr, roots[0].repo_linux_dir, roots[0].repo_conf_dir],
      [`svn://127.0.0.1:${port}`, root, path.join(root, 'conf')]);
    assert.equal(fs.readFileSync(path.join(root, 'conf', 'authz'), 'utf8'), '[groups]\n');
    assert.equal(fs.statSync(path.join(root, 'conf', 'passwd')).mode & 0o777, 0o600);
    const rootId = String(roots[0].ID);

    // Account, project (svnadmin through the API), rule, sync.
    assert.equal((await post('/api/user/add_user', { ID: 0, user_name: 'alice', password: 'a-pw' })).code, 200);
    const alice = JSON.parse(sqlite(s.dir, "select id from users where user_name = 'alice'"))[0].id;
    assert.equal((await post('/api/repos/add_repos_ptoject', { repo_id: rootId, proj_name: 'web', proj_desc: 'site' })).code, 200);
    const web = JSON.parse(sqlite(s.dir, "select id from repo_projects where proj_name = 'web'"))[0].id;
    assert.equal((await post('/api/repos/add_project_acl', { proj_id: String(web), proj_path: '/', user_id: String(alice), role_id: '', acl_name: 'rw' })).code, 200);
    assert.deepEqual(await post('/api/repos/sync_repo_acl_to_local', { id: rootId }).then((r) => [r.code, r.data]), [200, '配置信息同步成功']);

    // Checkout and commit as alice; nothing for anonymous clients.
    const url = `svn://127.0.0.1:${port}/web`;
    const wc = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-wc-'));
    const as = { user: 'alice', password: 'a-pw' };
    assert.equal((await svn(['checkout', '--', url, wc], as)).code, 0);
    fs.writeFileSync(path.join(wc, 'readme.txt'), 'hello\n');
    assert.equal((await svn(['add', '--', path.join(wc, 'readme.txt')], as)).code, 0);
    const commit = await svn(['commit', '-m', 'first', '--', wc], as);
    assert.equal(commit.code, 0, commit.stderr);
    assert.match(commit.stdout, /Committed revision 1\./);
    const anonymous = await svn(['list', '--', url]);
    assert.notEqual(anonymous.code, 0);
    assert.match(anonymous.stderr, /Can't get username or password|Authorization failed/);

    // A repository made by hand and found by discovery: its own svnserve.conf would let
    // anyone read, but the root's configuration is the one that counts.
    execFileSync('svnadmin', ['create', path.join(root, 'found')]);
    fs.writeFileSync(path.join(root, 'found', 'conf', 'svnserve.conf'), '[general]\nanon-access = read\n');
    assert.equal((await post('/api/repos/sync_local_repos', { id: Number(rootId) })).code, 200);
    assert.equal((await post('/api/repos/add_repo_acl', { repo_id: rootId, user_id: String(alice), role_id: '', acl_name: 'r' })).code, 200);
    assert.equal((await post('/api/repos/sync_repo_acl_to_local', { id: rootId })).code, 200);
    const found = `svn://127.0.0.1:${port}/found`;
    assert.equal((await svn(['list', '--', found], as)).code, 0, 'alice reads the discovered repository');
    const anonymousFound = await svn(['list', '--', found]);
    assert.notEqual(anonymousFound.code, 0);
    assert.match(anonymousFound.stderr, /Can't get username or password|Authorization failed/);

    // svnserve dies: it is back, as a new child of the manager, serving alice again.
    const [first] = childrenNamed(s.child.pid, 'svnserve');
    assert.ok(first, 'svnserve runs as the manager\'s child');
    process.kill(first, 'SIGKILL');
    const back = await until(async () => {
      const [pid] = childrenNamed(s.child.pid, 'svnserve');
      return pid && pid !== first && (await svn(['list', '--', url], as)).code === 0 ? pid : 0;
    });
    assert.ok(back, `svnserve did not come back; stderr: ${s.stderr()}`);
    assert.match(s.stderr(), /svnserve 已退出（被信号 9 终止/);
    assert.match(logOf(s.dir), /"msg":"svnserve 已退出（被信号 9 终止/);

    // The manager stops on SIGTERM with status 0 and takes svnserve with it.
    await s.stop();
    assert.equal(s.child.exitCode, 0, s.stderr());
    assert.ok(await until(async () => !alive(back), 10000), 'svnserve outlived the manager');
  } finally {
    await s.stop();
  }
});

test('a second start keeps the root\'s configuration and registers nothing more', async () => {
  const dir = makeWorkdir(null);
  const first = await section();
  let s = await startServer({ dir, svnserve: first.svnserve });
  await s.stop();
  const conf = path.join(dir, 'data', 'svn', 'conf', 'svnserve.conf');
  const edited = fs.readFileSync(conf, 'utf8') + '# edited by hand\n';
  fs.writeFileSync(conf, edited);
  const second = await section();
  s = await startServer({ dir, svnserve: second.svnserve });
  try {
    await waitForPort(second.port, s.child);
    assert.equal(fs.readFileSync(conf, 'utf8'), edited);
    const roots = JSON.parse(sqlite(dir, 'select repo_svn_addr from repos'));
    assert.deepEqual(roots.map((r) => r.repo_svn_addr), [`svn://127.0.0.1:${first.port}`]);
  } finally {
    await s.stop();
  }
});

test('without the section, or with enabled = false, no svnserve runs and nothing is laid out', async () => {
  for (const svnserve of [undefined, { enabled: 'false' }]) {
    const s = await startServer({ svnserve });
    try {
      assert.equal((await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } })).json.code, 200);
      assert.deepEqual(childrenNamed(s.child.pid, 'svnserve'), []);
      assert.equal(fs.existsSync(path.join(s.dir, 'data')), false);
      assert.equal(JSON.parse(sqlite(s.dir, 'select count(*) n from repos'))[0].n, 0);
    } finally {
      await s.stop();
    }
  }
});

// Each case: how to break svnserve, and the line that must then stand in the log and on
// standard error. The web application serves on in every case, and a server that cannot
// run is retried with growing waits, not in a loop.
const broken = [
  {
    name: 'its port is taken',
    async prepare(dir, port) {
      const blocker = net.createServer().listen(port, '127.0.0.1');
      await new Promise((r) => blocker.once('listening', r));
      return () => blocker.close();
    },
    line: /Can't bind server socket: Address already in use/,
    retried: /svnserve 已退出（退出状态 1/,
  },
  {
    name: 'the svnserve program is missing',
    env: () => ({ PATH: fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-emptypath-')) }),
    line: /svnserve 无法启动：svnserve: not found on PATH/,
    retried: /svnserve 无法启动/,
  },
  {
    name: 'its configuration is broken (it exits at once)',
    prepare(dir) {
      fs.mkdirSync(path.join(dir, 'data', 'svn', 'conf'), { recursive: true });
      fs.writeFileSync(path.join(dir, 'data', 'svn', 'conf', 'svnserve.conf'), '[general\nanon-access = none\n');
    },
    line: /Section header must end with '\]'/,
    retried: /svnserve 已退出（退出状态 1/,
    after(dir) {
      assert.equal(fs.readFileSync(path.join(dir, 'data', 'svn', 'conf', 'svnserve.conf'), 'utf8'), '[general\nanon-access = none\n');
    },
  },
  {
    name: 'its root directory cannot be made',
    prepare(dir) { fs.writeFileSync(path.join(dir, 'data'), 'a file where the root should go'); },
    line: /svnserve 未启动：仓库根目录无法建立（create .*data\/svn: Not a directory）/,
    after(dir) { assert.equal(JSON.parse(sqlite(dir, 'select count(*) n from repos'))[0].n, 0); },
  },
];

for (const c of broken) {
  test(`svnserve trouble is reported and the web app serves on: ${c.name}`, async () => {
    const dir = makeWorkdir(null);
    const { port, svnserve } = await section();
    const release = c.prepare ? await c.prepare(dir, port) : undefined;
    const s = await startServer({ dir, svnserve, env: c.env ? c.env() : {} });
    try {
      const lineSeen = await until(async () => c.line.test(s.stderr()) && c.line.test(logOf(dir)), 15000);
      assert.ok(lineSeen, `stderr: ${s.stderr()}\nlog: ${logOf(dir)}`);
      assert.equal((await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } })).json.code, 200);
      if (c.retried) {
        // Two failed starts take at least the first wait (1 s); a loop would have made
        // hundreds by then.
        assert.ok(await until(async () => (s.stderr().match(new RegExp(c.retried.source, 'g')) || []).length >= 2, 15000), s.stderr());
        const starts = (s.stderr() + s.stdout()).match(/svnserve (已启动|无法启动)/g).length;
        assert.ok(starts <= 4, `${starts} starts:\n${s.stderr()}`);
      } else {
        assert.deepEqual(childrenNamed(s.child.pid, 'svnserve'), []);
      }
      if (c.after) c.after(dir);
    } finally {
      await s.stop();
      if (release) release();
    }
  });
}
