// The audit log through HTTP: administrators' writes recorded with who, from where, which
// operation and the fields before and after; failed writes record nothing; the list's filters
// and paging; the guard; and the JSON log line of each entry, never with a password.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, sqlite } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');

const ADMIN_ADDRESS = '127.0.0.9';
const SECRETS = ['admin-pw', 'pw-alice-secret', 'pw-alice-new', 'reset-pw-1'];

let s;
let cookie;
let root;
const ids = {};
const as = (c, address = ADMIN_ADDRESS) => ({
  get: (p) => s.request(p, { cookie: c, localAddress: address }).then((r) => r.json),
  post: (p, body) => s.request(p, { cookie: c, body, localAddress: address }).then((r) => r.json),
});
let admin;
const row = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]')[0];
const ok = (r, what) => { assert.ok(r && (r.code === 200 || r.code === 0), `${what}: ${JSON.stringify(r)}`); return r; };
const list = (query = '') => admin.get(`/api/audit/list?page=1&limit=-1${query}`).then((r) => ok(r, 'list'));
const logLines = () => fs.readFileSync(path.join(s.dir, 'logs', 'tarn.log'), 'utf8').split('\n').filter(Boolean)
  .map((l) => JSON.parse(l)).filter((l) => l.msg === 'audit');

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
  admin = as(cookie);
  root = makeSvnRoot();
});
test.after(async () => {
  await s?.stop();
  if (root) fs.rmSync(root.dir, { recursive: true, force: true });
});

test('administrators\' writes are recorded with who, where, which operation and the fields before and after', async () => {
  const adminId = String(row("select id from users where user_name = 'admin'").id);
  ok(await admin.post('/api/user/add_user', { ID: 0, user_name: 'alice', password: 'pw-alice-secret', user_mail: 'a@x' }), 'add');
  ids.alice = row("select id from users where user_name = 'alice'").id;
  ok(await admin.post('/api/user/update_user_by_id', { id: String(ids.alice), is_admin: 'false', is_auth: 'true', is_delete: 'false' }), 'flags');
  ok(await admin.post('/api/user/reset_user_password', { id: String(ids.alice) }), 'reset');
  ok(await admin.post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: 'Developers', group_py_name: 'devs' }), 'group');
  ids.devs = row("select id from \"groups\" where group_py_name = 'devs'").id;
  ok(await admin.post('/api/user/group_add_user', { user_id: String(ids.alice), group_id: String(ids.devs) }), 'member');
  const membership = row('select max(id) id from user_groups').id;
  ok(await admin.post('/api/user/del_group_user', { id: membership }), 'remove member');
  ok(await admin.post('/api/repos/add_repos', { repo_name: 'main', repo_svn_addr: 'svn://127.0.0.1/x', repo_linux_dir: root.dir, repo_conf_dir: root.conf }), 'root');
  ids.root = row('select max(id) id from repos').id;
  ok(await admin.post('/api/repos/sync_repo_acl_to_local', { id: String(ids.root) }), 'sync');
  // Her own profile, from another machine: she is the actor.
  const alice = as(await s.login('alice', 'reset-pw-1'), '127.0.0.10');
  ok(await alice.post('/api/user/update_current_login_info', { password: 'reset-pw-1', new_password: 'pw-alice-new', new_ok_password: 'pw-alice-new', user_nick_name: 'Al' }), 'profile');

  const answer = await s.request('/api/audit/list?page=1&limit=-1', { cookie });
  for (const secret of SECRETS) assert.ok(!answer.text.includes(secret), `no password in the list: ${secret}`);
  const entries = answer.json.data;
  assert.deepEqual(Object.keys(entries[0]), ['ID', 'CreatedAt', 'UpdatedAt', 'DeletedAt', 'user_id', 'user_name', 'address',
    'action', 'kind', 'record_table', 'record_id', 'fields']);
  assert.deepEqual(entries.map((e) => e.ID), [...entries.map((e) => e.ID)].sort((a, b) => b - a), 'newest first');
  const shown = entries.map((e) => [e.user_name, e.address, e.action, e.kind, e.record_table]).reverse();
  assert.deepEqual(shown, [
    ['admin', ADMIN_ADDRESS, 'add_user', 'insert', 'users'],
    ['admin', ADMIN_ADDRESS, 'update_user_by_id', 'update', 'users'],
    ['admin', ADMIN_ADDRESS, 'reset_user_password', 'update', 'users'],
    ['admin', ADMIN_ADDRESS, 'add_group', 'insert', 'groups'],
    ['admin', ADMIN_ADDRESS, 'group_add_user', 'insert', 'user_groups'],
    ['admin', ADMIN_ADDRESS, 'del_group_user', 'delete', 'user_groups'],
    ['admin', ADMIN_ADDRESS, 'add_repos', 'insert', 'repos'],
    ['admin', ADMIN_ADDRESS, 'sync_repo_acl_to_local', 'insert', 'repo_acl_syncs'],
    ['alice', '127.0.0.10', 'update_current_login_info', 'update', 'users'],
  ]);
  const byAction = Object.fromEntries(entries.map((e) => [e.action, e]));
  const added = byAction.add_user;
  assert.deepEqual([added.user_id, added.record_id], [adminId, String(ids.alice)]);
  assert.deepEqual(added.fields, {
    user_name: { before: null, after: 'alice' }, password: { changed: true }, user_mail: { before: null, after: 'a@x' },
  });
  // Three flags in one transaction: one entry, only the flag that changed.
  assert.deepEqual(byAction.update_user_by_id.fields, { is_auth: { before: 0, after: 1 } });
  assert.deepEqual(byAction.reset_user_password.fields, { password: { changed: true } });
  assert.deepEqual(byAction.del_group_user.fields, {
    user_id: { before: ids.alice, after: null }, group_id: { before: ids.devs, after: null },
  });
  assert.equal(byAction.sync_repo_acl_to_local.fields.repo_id.after, ids.root);
  assert.deepEqual(byAction.update_current_login_info.fields, {
    password: { changed: true }, user_nick_name: { before: '', after: 'Al' },
  });
  assert.equal(byAction.update_current_login_info.user_id, String(ids.alice));

  // One JSON log line per entry, written once it committed; no password there either.
  const lines = logLines();
  assert.deepEqual(lines.map((l) => l.audit_id).sort((a, b) => a - b), entries.map((e) => e.ID).sort((a, b) => a - b));
  const line = lines.find((l) => l.audit_id === added.ID);
  assert.deepEqual([line.user_id, line.user_name, line.address, line.action, line.kind, line.table, line.record_id, line.level],
    [Number(adminId), 'admin', ADMIN_ADDRESS, 'add_user', 'insert', 'users', ids.alice, 'info']);
  assert.deepEqual(line.fields, added.fields);
  const log = fs.readFileSync(path.join(s.dir, 'logs', 'tarn.log'), 'utf8');
  const stored = sqlite(s.dir, 'select * from audit_logs');
  for (const secret of SECRETS) {
    assert.ok(!log.includes(secret), `no password in the log: ${secret}`);
    assert.ok(!stored.includes(secret), `no password in the table: ${secret}`);
  }
});

test('a failed write records nothing and logs nothing', async () => {
  const before = (await list()).count;
  const lines = logLines().length;
  const failures = [
    ['/api/user/add_user', { ID: 0, user_name: 'alice', password: 'x' }],                             // the name is taken
    ['/api/user/add_user', { ID: 0, user_name: 'bad=name', password: 'x' }],                          // refused by the record
    ['/api/repos/add_project_acl', { proj_id: '999', proj_path: '/', user_id: '', role_id: '', acl_name: 'r' }],  // no such project
    ['/api/user/del_group_user', { id: 999 }],                                                         // no such membership
    ['/api/repos/sync_repo_acl_to_local', { id: '999' }],                                              // no such root
  ];
  for (const [p, body] of failures) {
    const r = await admin.post(p, body);
    assert.equal(r.code, -1, `${p} ${JSON.stringify(r)}`);
  }
  assert.equal((await list()).count, before);
  assert.equal(logLines().length, lines);
});

test('the list filters by a part of the actor\'s name and by operation, and pages like the other lists', async () => {
  const all = await list();
  const names = (r) => r.data.map((e) => e.user_name);
  assert.ok(all.count >= 9);
  const cases = [
    // query, expected count (null: every entry of that actor), check
    ['&user=lic', (r) => assert.ok(r.count === 1 && names(r).every((n) => n === 'alice'))],
    ['&user=adm', (r) => assert.ok(r.count === all.count - 1 && names(r).every((n) => n === 'admin'))],
    ['&user=ADMIN', (r) => assert.equal(r.count, 0)],
    ['&user=%25', (r) => assert.equal(r.count, 0)],
    ['&action=add_user', (r) => assert.deepEqual(r.data.map((e) => e.action), ['add_user'])],
    ['&action=add', (r) => assert.equal(r.count, 0)],
    ['&user=admin&action=update_current_login_info', (r) => assert.equal(r.count, 0)],
  ];
  for (const [query, check] of cases) {
    const r = await list(query);
    assert.equal(r.code, 0, query);
    assert.equal(r.count, r.data.length, query);
    check(r);
  }
  const ids = all.data.map((e) => e.ID);
  const paging = [
    ['?page=1&limit=2', ids.slice(0, 2)],
    ['?page=2&limit=2', ids.slice(2, 4)],
    ['?page=0&limit=3', ids.slice(0, 3)],
    ['?page=99&limit=2', []],
    ['?page=2&limit=-1', ids],
    ['?page=1&limit=0', []],
    ['?page=abc&limit=2', []],  // reading stops at "page": the limit stays 0
    ['', []],
  ];
  for (const [query, expected] of paging) {
    const r = await admin.get('/api/audit/list' + query);
    assert.deepEqual([r.code, r.count, r.msg, r.data.map((e) => e.ID)], [0, all.count, '', expected], query);
  }
});

test('only administrators read the log and open its page', async () => {
  sqlite(s.dir, "insert into users (created_at, updated_at, user_name, password, is_admin) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','plain','plain-pw',0)");
  const plain = await s.login('plain', 'plain-pw');
  assert.equal((await s.request('/api/audit/list?page=1&limit=10', { cookie: plain })).json.code, 202);
  assert.equal((await s.request('/api/audit/list?page=1&limit=10')).json.code, 201);
  const refused = await s.request('/user/audit_log', { cookie: plain });
  assert.equal(refused.status, 200);
  assert.match(refused.text, /<title>没有权限<\/title>/);
  const home = await s.request('/', { cookie: plain });
  assert.ok(!home.text.includes('/user/audit_log'), 'no menu entry for an ordinary user');
  const page = await s.request('/user/audit_log', { cookie });
  assert.match(page.text, /<title>操作日志 - TARN Manager Web<\/title>/);
  assert.ok((await s.request('/', { cookie })).text.includes('href="/user/audit_log"'));
});
