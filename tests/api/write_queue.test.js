// Writes wait in one queue of their own: while another process holds the database's write
// lock, waiting writes never keep a sign-in or a read from being answered; a write that
// cannot get the lock within the busy timeout answers its own failure text and stores
// nothing; once the lock is free the queue moves on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startServer, sqlite } = require('../support/server');

/** A sqlite3 shell holding the write lock of `db` until release() is called. */
async function holdWriteLock(db) {
  // Not unreferenced like the server: the test waits on this shell's output.
  const shell = spawn('sqlite3', [db], { stdio: ['pipe', 'pipe', 'pipe'] });
  process.on('exit', () => shell.kill('SIGKILL'));
  let out = '';
  const held = new Promise((resolve, reject) => {
    shell.stdout.on('data', (d) => { out += d; if (out.includes('held')) resolve(); });
    shell.on('exit', (code) => reject(new Error(`sqlite3 ended (${code}) before holding the lock`)));
  });
  shell.stdin.write(".timeout 5000\nBEGIN IMMEDIATE;\nSELECT 'held';\n");
  await held;
  return {
    release() {
      if (shell.exitCode !== null) return Promise.resolve();
      const ended = new Promise((resolve) => shell.once('exit', resolve));
      shell.stdin.end('ROLLBACK;\n.quit\n');
      return ended;
    },
  };
}

/** Everything stored, as text, to show that failed writes left nothing behind. */
const dump = (dir) => sqlite(dir, `SELECT
  (SELECT json_group_array(json_array(id, user_name, password, user_nick_name, is_admin, is_auth, is_delete, updated_at, deleted_at)) FROM users) ||
  (SELECT json_group_array(json_array(id, group_pid, group_name, deleted_at)) FROM "groups") ||
  (SELECT json_group_array(json_array(id, user_id, group_id, deleted_at)) FROM user_groups) ||
  (SELECT json_group_array(json_array(id, role_name, deleted_at)) FROM roles) ||
  (SELECT json_group_array(json_array(id, role_id, user_id, deleted_at)) FROM role_group_users) ||
  (SELECT json_group_array(json_array(id, repo_name, repo_svn_addr)) FROM repos) ||
  (SELECT json_group_array(json_array(id, proj_name)) FROM repo_projects) ||
  (SELECT json_group_array(json_array(id, acl_name, deleted_at)) FROM repo_users) ||
  (SELECT json_group_array(json_array(id, acl_name, deleted_at)) FROM project_users) AS everything`);

/**
 * A server with one of everything that the writes below change, and the writes: every route
 * that changes the database through the writers' queue, with a body that would succeed and
 * the text it answers when the database cannot be written.
 */
async function fixture(t) {
  const s = await startServer();
  t.after(() => s.stop());
  const cookie = await s.login();
  const post = async (p, body) => (await s.request(p, { cookie, body })).json;
  const one = (sql) => JSON.parse(sqlite(s.dir, sql))[0].id;
  const rootDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-queue-root-'));
  t.after(() => fs.rmSync(rootDir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(rootDir, 'alpha'));

  assert.equal((await post('/api/user/add_user', { user_name: 'bob', password: 'bob-pw' })).code, 200);
  assert.equal((await post('/api/user/add_group', { group_name: 'Devs', group_py_name: 'devs' })).code, 200);
  assert.equal((await post('/api/user/add_role', { role_name: 'Writers', role_py_name: 'writers' })).code, 200);
  assert.equal((await post('/api/repos/add_repos', { repo_name: 'r', repo_svn_addr: 'svn://127.0.0.1/r', repo_linux_dir: rootDir, repo_conf_dir: rootDir })).code, 200);
  const bob = one("select id from users where user_name = 'bob'");
  const group = one("select id from \"groups\" where group_py_name = 'devs'");
  const role = one("select id from roles where role_py_name = 'writers'");
  const root = one('select id from repos');
  assert.equal((await post('/api/repos/sync_local_repos', { id: root })).code, 200);
  const project = one('select id from repo_projects');
  fs.mkdirSync(path.join(rootDir, 'beta'));  // what a sync would add next
  assert.equal((await post('/api/user/group_add_user', { user_id: String(bob), group_id: String(group) })).code, 200);
  assert.equal((await post('/api/user/add_user_group_role', { role_id: String(role), user_id: String(bob) })).code, 200);
  assert.equal((await post('/api/repos/add_repo_acl', { repo_id: String(root), user_id: String(bob), acl_name: 'r' })).code, 200);
  assert.equal((await post('/api/repos/add_project_acl', { proj_id: String(project), proj_path: '/', user_id: String(bob), acl_name: 'r' })).code, 200);
  const membership = one('select id from user_groups');
  const assignment = one('select id from role_group_users');
  const rootRule = one('select id from repo_users');
  const projectRule = one('select id from project_users');

  const writes = [
    ['/api/user/update_current_login_info', { password: 'admin-pw', user_nick_name: 'boss' }, '用户信息修改错误'],
    ['/api/user/update_user_by_id', { id: String(bob), is_admin: 'true', is_auth: 'true', is_delete: '' }, '更新失败！'],
    ['/api/user/reset_user_password', { id: String(bob) }, '更新失败！'],
    ['/api/user/add_user', { user_name: 'carol', password: 'carol-pw' }, '更新失败！'],
    ['/api/user/add_group', { group_name: 'Ops', group_py_name: 'ops' }, '更新失败！'],
    ['/api/user/add_group', { ID: group, group_pid: '0', group_name: 'Renamed' }, '更新失败！'],
    ['/api/user/group_add_user', { user_id: '1', group_id: String(group) }, '添加失败!'],
    ['/api/user/del_group_user', { id: membership }, '删除错误！'],
    ['/api/user/add_role', { role_name: 'Readers', role_py_name: 'readers' }, '更新失败！'],
    ['/api/user/add_user_group_role', { role_id: String(role), group_id: String(group) }, '更新失败！'],
    ['/api/user/del_user_group_role', { id: assignment }, '删除错误！'],
    ['/api/repos/add_repos', { repo_name: 'r2', repo_svn_addr: 'svn://127.0.0.1/r2', repo_linux_dir: rootDir }, '保存失败！'],
    ['/api/repos/sync_local_repos', { id: root }, '获取列表失败或已同步一致！'],
    ['/api/repos/add_repo_acl', { repo_id: String(root), user_id: '1', acl_name: 'rw' }, '保存失败！'],
    ['/api/repos/add_project_acl', { proj_id: String(project), proj_path: '/a', user_id: '1', acl_name: 'rw' }, '保存失败！'],
    ['/api/repos/del_repo_acl', { id: rootRule }, '删除失败'],
    ['/api/repos/del_repo_project_acl', { id: projectRule }, '删除失败'],
  ];
  return { s, cookie, writes, db: path.join(s.dir, 'tarn.db') };
}

test('while another process holds the write lock, 24 waiting writes leave sign-in and reads free, then fail with their own texts and store nothing', async (t) => {
  const { s, cookie, writes, db } = await fixture(t);
  const before = dump(s.dir);
  const lock = await holdWriteLock(db);
  t.after(() => lock.release());

  const finished = [];
  const queued = [];
  for (let i = 0; i < 24; i++) {
    const [p, body, failure] = writes[i % writes.length];
    queued.push(s.request(p, { cookie, body }).then((r) => { finished.push(`write ${p}`); return [p, r.json, failure]; }));
  }
  // Give the writes time to reach the server and start waiting; nothing below depends on how long.
  await new Promise((r) => setTimeout(r, 500));
  const signIn = s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } })
    .then((r) => { finished.push('sign-in'); return r.json; });
  const read = s.request('/api/user/list_page?page=1&limit=10', { cookie })
    .then((r) => { finished.push('read'); return r.json; });

  assert.equal((await signIn).code, 200);
  assert.equal((await read).count, 2);
  assert.deepEqual(finished.slice(0, 2).sort(), ['read', 'sign-in'], `answered first: ${finished.join(', ')}`);

  for (const [p, answer, failure] of await Promise.all(queued)) {
    assert.deepEqual([answer.code, answer.data || answer.msg], [-1, failure], p);
  }
  await lock.release();
  assert.equal(dump(s.dir), before);
  // The queue serves again at once.
  const [p, body] = writes[3];
  assert.equal((await s.request(p, { cookie, body })).json.data, '更新成功！');
});

test('writes queued behind a lock that is released in time all succeed, each stored once', async (t) => {
  const { s, cookie, db } = await fixture(t);
  const lock = await holdWriteLock(db);
  const answers = [];
  for (let i = 0; i < 6; i++) {
    answers.push(s.request('/api/user/add_user', { cookie, body: { user_name: `queued${i}`, password: 'pw' } }));
  }
  await new Promise((r) => setTimeout(r, 500));
  await lock.release();
  for (const answer of await Promise.all(answers)) assert.equal(answer.json.data, '更新成功！');
  const names = JSON.parse(sqlite(s.dir, "select user_name from users where user_name like 'queued%' order by user_name")).map((u) => u.user_name);
  assert.deepEqual(names, ['queued0', 'queued1', 'queued2', 'queued3', 'queued4', 'queued5']);
});
