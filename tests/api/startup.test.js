// Start-up: configuration errors stop the process with their message and status 2, in the
// order of the start-up steps; the start line; listening failures end with status 0.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, configText, makeWorkdir, runToExit, startServer, freePort, sqlite } = require('../support/server');

test('no configuration file stops start-up before any other output', async () => {
  const dir = makeWorkdir(null);
  const r = await runToExit(dir);
  assert.equal(r.code, 2);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr.trim(), '获取配置文件错误！（open ./config/config.ini: no such file or directory）');
});

const stops = [
  ['db_sqlite Y is not a boolean', { db_sqlite: 'Y' }, '配置文件：db_sqlite应该是true或false！'],
  ['db_sqlite missing', { db_sqlite: null }, '配置文件：db_sqlite应该是true或false！'],
  ['port 08080 is not an integer', { port: '08080' }, '配置文件：服务器端口port应该是整数！'],
  ['no sqlite section', { sqlite: null }, 'sqlite配置错误，没有找到对应的配置！'],
  ['no log section', { log: null }, '获取日志配置信息错误，请配置log！'],
  ['no log path', { log: { file: 'a.log', level: 'info' } }, '获取日志配置信息错误，请配置log->path！'],
  ['no log file', { log: { path: './logs', level: 'info' } }, '获取日志配置信息错误，请配置log->file！'],
  ['no log level', { log: { path: './logs', file: 'a.log' } }, '获取日志配置信息错误，请配置log->level'],
  ['svn timeout not a number', { svn: { timeout_seconds: 'soon' } }, '配置文件：[svn] timeout_seconds应该是1到86400之间的整数！'],
  ['svn timeout zero', { svn: { timeout_seconds: '0' } }, '配置文件：[svn] timeout_seconds应该是1到86400之间的整数！'],
  ['svn processes too many', { svn: { max_processes: '1000' } }, '配置文件：[svn] max_processes应该是1到64之间的整数！'],
  ['http connection bound too low', { http: { max_connections: '8' } }, '配置文件：[http] max_connections应该是16到1000000之间的整数！'],
];

for (const [name, opts, message] of stops) {
  test(`start-up stops: ${name}`, async () => {
    const { port: _p, ...rest } = opts;
    const dir = makeWorkdir(configText({ ...rest, port: opts.port ?? '18080' }));
    const r = await runToExit(dir);
    assert.equal(r.code, 2, r.stderr);
    assert.equal(r.stderr.trim(), message);
    assert.doesNotMatch(r.stdout, /正在开启服务/);
  });
}

test('the session keys and reset password are checked, naming the key', async () => {
  const cases = [
    [{ session_hash_key: null }, 'session_hash_key'],
    [{ session_hash_key: 'short' }, 'session_hash_key'],
    [{ session_block_key: 'x'.repeat(33) }, 'session_block_key'],
    [{ reset_password: null }, 'reset_password'],
    [{ reset_password: '' }, 'reset_password'],
  ];
  for (const [opts, key] of cases) {
    const dir = makeWorkdir(configText({ ...opts, port: '18081' }));
    const r = await runToExit(dir);
    assert.equal(r.code, 2, `${key}: ${r.stderr}`);
    assert.match(r.stderr, new RegExp(key));
  }
});

test('a missing log section stops start-up only after the database was prepared', async () => {
  const dir = makeWorkdir(configText({ log: null, port: '18082' }));
  const r = await runToExit(dir);
  assert.equal(r.code, 2);
  assert.match(r.stdout, /管理员账号建立成功！/);
  const tables = JSON.parse(sqlite(dir, "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"));
  assert.deepEqual(tables.map((t) => t.name), ['audit_logs', 'ended_sessions', 'groups', 'project_users', 'repo_acl_syncs', 'repo_projects', 'repo_users', 'repos', 'role_group_users', 'roles', 'user_groups', 'users']);
});

test('an unusable database location stops start-up with the engine error', async () => {
  const dir = makeWorkdir(configText({ sqlite: { dbname: 'missing-dir/sub/tarn.db' }, port: '18083' }));
  const r = await runToExit(dir);
  assert.equal(r.code, 2);
  assert.match(r.stderr.trim(), /^连接数据库失败，请配置数据库后再试！\(.+\)$/);
});

test('a port outside 0..65535 prints the start line, then ends with status 0', async () => {
  const dir = makeWorkdir(configText({ port: '70000' }));
  const r = await runToExit(dir);
  assert.equal(r.code, 0);
  assert.match(r.stdout, /^正在开启服务： 70000$/m);
  assert.equal(r.stderr, '');
});

test('a port in use ends the process with status 0 and, in debug mode, reports the error', async () => {
  const first = await startServer();
  try {
    for (const debug of ['false', 'true']) {
      const dir = makeWorkdir(configText({ port: String(first.port), debug }));
      const r = await runToExit(dir);
      assert.equal(r.code, 0);
      if (debug === 'true') assert.notEqual(r.stderr, ''); else assert.equal(r.stderr, '');
    }
  } finally {
    await first.stop();
  }
});

test('ports in hexadecimal and octal are read with their base', async () => {
  for (const form of [(p) => '0x' + p.toString(16).toUpperCase(), (p) => '0' + p.toString(8), (p) => '0o' + p.toString(8), (p) => p.toString().replace(/^(\d)/, '$1_')]) {
    const port = await freePort();
    const dir = makeWorkdir(configText({ port: form(port) }));
    const { spawn } = require('node:child_process');
    const child = spawn(require('../support/server').BINARY, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    try {
      const deadline = Date.now() + 10000;
      let status;
      while (Date.now() < deadline) {
        try { status = (await fetch(`http://127.0.0.1:${port}/nothing-here`)).status; break; } catch { await new Promise((r) => setTimeout(r, 50)); }
      }
      assert.equal(status, 404, `form ${form(port)}`);
      assert.match(out, new RegExp(`^正在开启服务： ${port}$`, 'm'));
    } finally {
      child.kill('SIGKILL');
    }
  }
});

test('seeding creates the administrator, then restores it on every start', async () => {
  const dir = makeWorkdir(null);
  let s = await startServer({ dir });
  await s.stop();
  assert.match(s.stdout(), /^管理员账号建立成功！$/m);
  let rows = JSON.parse(sqlite(dir, "select user_name, password, is_admin, is_auth from users"));
  assert.deepEqual(rows, [{ user_name: 'admin', password: 'admin-pw', is_admin: 1, is_auth: 1 }]);

  sqlite(dir, "update users set password='changed', is_admin=0, user_nick_name='nick'");
  s = await startServer({ dir });
  await s.stop();
  assert.match(s.stdout(), /^管理员账号信息更新成功！$/m);
  rows = JSON.parse(sqlite(dir, "select user_name, password, is_admin, user_nick_name from users"));
  assert.deepEqual(rows, [{ user_name: 'admin', password: 'admin-pw', is_admin: 1, user_nick_name: 'nick' }]);

  // An empty configured password keeps the stored one.
  s = await startServer({ dir, admin: { username: 'admin', password: '' } });
  await s.stop();
  rows = JSON.parse(sqlite(dir, "select password from users"));
  assert.equal(rows[0].password, 'admin-pw');
});

test('an administrator name that svnserve could not take is refused, said on standard error, and serving goes on', async () => {
  const s = await startServer({ admin: { username: 'ad:min', password: 'Secret-Admin-9' } });
  assert.equal((await s.request('/user/login')).status, 200);
  await s.stop();
  assert.match(s.stderr(), /^管理员账号未能保存：user name not allowed in the access files$/m);
  assert.doesNotMatch(s.stderr(), /Secret-Admin-9/);
  assert.equal(JSON.parse(sqlite(s.dir, 'select count(*) as n from users'))[0].n, 0);
});

test('without an admin section the tables are created and no account is seeded', async () => {
  const s = await startServer({ admin: null });
  await s.stop();
  assert.doesNotMatch(s.stdout(), /管理员账号/);
  assert.equal(JSON.parse(sqlite(s.dir, 'select count(*) as n from users'))[0].n, 0);
});

test('the log file and its directory appear only once something is logged', async () => {
  const s = await startServer();
  await s.request('/');
  await s.stop();
  assert.equal(fs.existsSync(path.join(s.dir, 'logs')), false);
});

test('files that hold secrets are readable by their owner alone: the database and its -wal and -shm from the first start on, and the configuration setup writes', async () => {
  const mode = (file) => (fs.statSync(file).mode & 0o777).toString(8);
  const s = await startServer();
  await s.login();
  for (const name of ['tarn.db', 'tarn.db-wal', 'tarn.db-shm']) assert.equal(mode(path.join(s.dir, name)), '600', name);
  await s.stop();
  assert.doesNotMatch(s.stdout(), /权限/); // a new database is private from the start: nothing to report

  // Setup, run in a copy of the repository's layout, writes a private config.ini.
  const repo = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'tarn-setup-'));
  fs.mkdirSync(path.join(repo, 'scripts'));
  fs.mkdirSync(path.join(repo, 'config'));
  fs.copyFileSync(path.join(ROOT, 'scripts', 'write-config.sh'), path.join(repo, 'scripts', 'write-config.sh'));
  fs.copyFileSync(path.join(ROOT, 'config', 'config.example.ini'), path.join(repo, 'config', 'config.example.ini'));
  require('node:child_process').execFileSync('bash', [path.join(repo, 'scripts', 'write-config.sh')], { stdio: 'ignore' });
  assert.equal(mode(path.join(repo, 'config', 'config.ini')), '600');
  fs.rmSync(repo, { recursive: true, force: true });
});

test('a database that an earlier version left readable by others is made private at start, said on standard output, and keeps working', async () => {
  const dir = makeWorkdir(null);
  let s = await startServer({ dir });
  await s.stop();
  const db = path.join(dir, 'tarn.db');
  fs.chmodSync(db, 0o644);
  fs.writeFileSync(`${db}-wal`, '');
  fs.chmodSync(`${db}-wal`, 0o664);
  s = await startServer({ dir });
  assert.equal((await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } })).json.code, 200);
  for (const file of [db, `${db}-wal`, `${db}-shm`]) assert.equal((fs.statSync(file).mode & 0o777).toString(8), '600', file);
  await s.stop();
  assert.match(s.stdout(), /^数据库文件 .*tarn\.db 的权限已由 0644 收紧为 0600/m);
});
