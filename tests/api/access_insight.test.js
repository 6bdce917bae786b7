// Seeing access before and after it changes: the preview of a sync, the history of syncs,
// the drift of each root's files, and effective access per account and per path.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, sqlite } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');

let s;
let cookie;
const get = (p) => s.request(p, { cookie }).then((r) => r.json);
const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');
const idOf = (sql) => rows(sql)[0].id;
const ok = (r, what) => { assert.ok(r.code === 200 || r.code === 0, `${what}: ${JSON.stringify(r)}`); return r; };
const sha256 = (text) => crypto.createHash('sha256').update(text).digest('hex');

const passwords = { alice: 'pw-alice-secret', bob: 'pw-bob-secret', carol: 'pw-carol-secret' };
let ids;  // account, group, role and project ids by name

/** A root on disk (empty authz and passwd) registered through the API; resolves { id, conf }. */
async function addRoot(name, { conf = true } = {}) {
  const root = makeSvnRoot();
  ok(await post('/api/repos/add_repos', { repo_name: name, repo_svn_addr: 'svn://127.0.0.1/x', repo_linux_dir: root.dir, repo_conf_dir: conf ? root.conf : '' }), name);
  return { id: idOf('select max(id) id from repos'), conf: root.conf, dir: root.dir };
}
const read = (root, name) => fs.readFileSync(path.join(root.conf, name), 'utf8');
const sync = (root) => post('/api/repos/sync_repo_acl_to_local', { id: String(root.id) });
const rule = (p, body) => post(p, { user_id: '', role_id: '', ...body }).then((r) => ok(r, JSON.stringify(body)));

let main;  // the root most tests look at

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
  ids = {};
  for (const [name, password] of Object.entries(passwords)) {
    ok(await post('/api/user/add_user', { ID: 0, user_name: name, password }), name);
    ids[name] = idOf(`select id from users where user_name = '${name}'`);
  }
  ok(await post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: 'Developers', group_py_name: 'devs' }), 'group');
  ids.devs = idOf("select id from \"groups\" where group_py_name = 'devs'");
  for (const member of ['bob', 'carol']) ok(await post('/api/user/group_add_user', { user_id: String(ids[member]), group_id: String(ids.devs) }), member);
  ok(await post('/api/user/add_role', { ID: 0, role_name: 'Writers', role_py_name: 'writers' }), 'role');
  ids.writers = idOf("select id from roles where role_py_name = 'writers'");
  ok(await post('/api/user/add_user_group_role', { ID: 0, role_id: String(ids.writers), group_id: String(ids.devs) }), 'assignment');

  main = await addRoot('main');
  for (const name of ['web', 'docs']) {
    ok(await post('/api/repos/add_repos_ptoject', { repo_id: String(main.id), proj_name: name, proj_desc: name }), name);
    ids[name] = idOf(`select id from repo_projects where proj_name = '${name}'`);
  }
  // [/] alice = r; [web:/trunk] bob = r, @devs = rw; [web:/trunk/secret] carol = (nothing)
  await rule('/api/repos/add_repo_acl', { repo_id: String(main.id), user_id: String(ids.alice), acl_name: 'r' });
  await rule('/api/repos/add_project_acl', { proj_id: String(ids.web), proj_path: '/trunk', user_id: String(ids.bob), acl_name: 'r' });
  await rule('/api/repos/add_project_acl', { proj_id: String(ids.web), proj_path: '/trunk/', role_id: String(ids.writers), acl_name: 'rw' });
  await rule('/api/repos/add_project_acl', { proj_id: String(ids.web), proj_path: '/trunk/secret', user_id: String(ids.carol), acl_name: '' });
});
test.after(async () => { if (s) await s.stop(); });

test('the preview shows what a sync would write, writes nothing and shows no password; each sync is recorded', async () => {
  const preview = await s.request(`/api/repos/preview_repo_acl?id=${main.id}`, { cookie });
  for (const secret of [...Object.values(passwords), 'admin-pw']) assert.ok(!preview.text.includes(secret), `no password in ${preview.text}`);
  const data = ok(preview.json, 'preview').data;
  assert.deepEqual(Object.keys(data), ['authz', 'passwd', 'valid', 'problems']);
  assert.equal(data.authz, [
    '--- authz (on disk)', '+++ authz (after a sync)', '@@ -0,0 +1,12 @@', '+[groups]', '+devs = bob,carol', '+', '+[/]', '+alice = r',
    '+', '+[web:/trunk]', '+bob = r', '+@devs = rw', '+', '+[web:/trunk/secret]', '+carol = ', ''].join('\n'));
  assert.deepEqual(data.passwd, ['admin', 'alice', 'bob', 'carol'].map((user_name) => ({ user_name, change: 'added' })));
  assert.deepEqual([data.valid, data.problems], [true, []]);
  assert.deepEqual([read(main, 'authz'), read(main, 'passwd')], ['', ''], 'nothing written');
  assert.deepEqual(rows('select count(*) n from repo_acl_syncs'), [{ n: 0 }], 'a preview is no sync');

  assert.equal(ok(await sync(main), 'sync').data, '配置信息同步成功');
  const again = ok(await get(`/api/repos/preview_repo_acl?id=${main.id}`), 'preview').data;
  assert.deepEqual([again.authz, again.passwd, again.valid], ['', [], true], 'in step after the sync');

  // A reset password and a new rule: the preview names the account, never the password.
  ok(await post('/api/user/reset_user_password', { id: String(ids.alice) }), 'reset');
  await rule('/api/repos/add_project_acl', { proj_id: String(ids.docs), proj_path: '/', user_id: String(ids.alice), acl_name: 'rw' });
  const changed = ok(await get(`/api/repos/preview_repo_acl?id=${main.id}`), 'preview').data;
  assert.deepEqual(changed.passwd, [{ user_name: 'alice', change: 'password changed' }]);
  assert.match(changed.authz, /\n\+\n\+\[docs:\/\]\n\+alice = rw\n$/);
  assert.ok(!JSON.stringify(changed).includes('reset-pw-1'));
  ok(await sync(main), 'second sync');

  const history = await get(`/api/repos/acl_history?id=${main.id}&page=1&limit=10`);
  assert.equal(history.code, 0);
  assert.equal(history.count, 2);
  const [newest, first] = history.data;
  assert.ok(newest.ID > first.ID, 'newest first');
  assert.deepEqual([newest.user_name, newest.user_id, newest.repo_id], ['admin', String(idOf("select id from users where user_name = 'admin'")), String(main.id)]);
  assert.equal(newest.passwd_sha256, sha256(read(main, 'passwd')));
  assert.equal(newest.authz_bytes, Buffer.byteLength(read(main, 'authz')));
  assert.equal(newest.authz, undefined, 'the list leaves the texts out');
  assert.ok(!JSON.stringify(history).includes('reset-pw-1') && !JSON.stringify(history).includes('pw-bob-secret'));
  const paged = await get(`/api/repos/acl_history?id=${main.id}&page=2&limit=1`);
  assert.deepEqual([paged.count, paged.data.map((e) => e.ID)], [2, [first.ID]]);

  const entry = ok(await get(`/api/repos/acl_history_entry?id=${newest.ID}`), 'entry').data;
  assert.equal(entry.authz, read(main, 'authz'));
  assert.equal(entry.previous_id, first.ID);
  assert.equal(entry.diff, `--- authz (sync ${first.ID})\n+++ authz (sync ${newest.ID})\n@@ -10,3 +10,6 @@\n \n [web:/trunk/secret]\n carol = \n+\n+[docs:/]\n+alice = rw\n`);
  const oldest = ok(await get(`/api/repos/acl_history_entry?id=${first.ID}`), 'entry').data;
  assert.equal(oldest.previous_id, 0);
  assert.match(oldest.diff, /^--- authz \(before the first sync\)\n/);
});

test('each root shows whether its files are in step, wait for a sync or were changed by hand', async () => {
  const inStep = await addRoot('in-step');
  const waiting = await addRoot('waiting');
  const byHand = await addRoot('by-hand');
  const never = await addRoot('never-synced');
  const unconfigured = await addRoot('unconfigured', { conf: false });
  for (const root of [inStep, waiting, byHand]) ok(await sync(root), 'sync');
  await rule('/api/repos/add_repo_acl', { repo_id: String(waiting.id), user_id: String(ids.bob), acl_name: 'rw' });
  fs.appendFileSync(path.join(byHand.conf, 'authz'), '\n[/]\nmallory = rw\n');
  const broken = await addRoot('unreadable');
  fs.rmSync(path.join(broken.conf, 'passwd'));

  const drift = ok(await get('/api/repos/acl_drift'), 'drift').data;
  const of = (root) => drift.find((d) => d.id === root.id);
  assert.deepEqual(of(inStep), { id: inStep.id, state: 'in_step', text: '一致', reason: '' });
  assert.deepEqual([of(waiting).state, of(waiting).text], ['changes_waiting', '有修改待同步']);
  assert.deepEqual([of(byHand).state, of(byHand).text], ['changed_by_hand', '文件被手工修改']);
  assert.equal(of(never).state, 'changes_waiting', 'never synced, and a sync would write something else');
  assert.deepEqual([of(unconfigured).state, of(unconfigured).text], ['unknown', '无法判断']);
  assert.match(of(broken).reason, /cannot find .*passwd/);
  assert.deepEqual(drift.map((d) => d.id), rows('select id from repos order by id').map((r) => r.id), 'every root, in order');

  // A sync brings the hand-edited root back in step; a hand edit of passwd alone counts too.
  ok(await sync(byHand), 'sync');
  fs.appendFileSync(path.join(inStep.conf, 'passwd'), 'mallory = x\n');
  const after = ok(await get('/api/repos/acl_drift'), 'drift').data;
  assert.equal(after.find((d) => d.id === byHand.id).state, 'in_step');
  assert.equal(after.find((d) => d.id === inStep.id).state, 'changed_by_hand');
  assert.equal(fs.readFileSync(path.join(inStep.conf, 'passwd'), 'utf8').endsWith('mallory = x\n'), true, 'nothing written');
});

test('effective access: each project path of a root for one account, and who may read or write one path', async () => {
  const access = async (user) => ok(await get(`/api/repos/effective_access?id=${main.id}&user_id=${ids[user]}`), user).data;
  assert.deepEqual(await access('carol'), [
    { project: 'web', path: '/', access: '', because: [] },
    { project: 'web', path: '/trunk', access: 'rw', because: ['[web:/trunk] @devs = rw'] },
    { project: 'web', path: '/trunk/secret', access: '', because: ['[web:/trunk/secret] carol = '] },
    { project: 'docs', path: '/', access: '', because: [] },
  ]);
  const bob = await access('bob');
  assert.deepEqual(bob.find((r) => r.path === '/trunk/secret'), { project: 'web', path: '/trunk/secret', access: 'rw', because: ['[web:/trunk] bob = r', '[web:/trunk] @devs = rw'] });
  assert.deepEqual((await access('alice')).map((r) => [r.project, r.path, r.access]),
    [['web', '/', 'r'], ['web', '/trunk', 'r'], ['web', '/trunk/secret', 'r'], ['docs', '/', 'rw']]);

  const who = ok(await get(`/api/repos/path_access?id=${ids.web}&path=${encodeURIComponent('/trunk/secret/deeper/')}`), 'path').data;
  assert.deepEqual(who, {
    project: 'web',
    path: '/trunk/secret/deeper',
    users: [
      { user_name: 'bob', access: 'rw', because: ['[web:/trunk] bob = r', '[web:/trunk] @devs = rw'] },
      { user_name: 'alice', access: 'r', because: ['[/] alice = r'] },
    ],
  });
});

test('bad input answers a clear failure and writes nothing', async () => {
  const deleted = await addRoot('deleted-user-root');
  ok(await post('/api/user/add_user', { ID: 0, user_name: 'gone', password: 'gone-pw' }), 'gone');
  const gone = idOf("select id from users where user_name = 'gone'");
  sqlite(s.dir, `update users set deleted_at = '2024-01-01 00:00:00+00:00' where id = ${gone}`);
  const noConf = await addRoot('no-conf', { conf: false });
  const notText = await addRoot('not-text');
  fs.writeFileSync(path.join(notText.conf, 'authz'), Buffer.from([0x5b, 0x2f, 0x5d, 0x0a, 0xff, 0xfe, 0x0a]));
  const missing = await addRoot('missing-passwd');
  fs.rmSync(path.join(missing.conf, 'passwd'));
  const cases = [
    ['/api/repos/preview_repo_acl', '参数传递错误'],
    ['/api/repos/preview_repo_acl?id=999999', '参数传递错误'],
    ['/api/repos/preview_repo_acl?id=abc', '参数传递错误'],
    [`/api/repos/preview_repo_acl?id=${noConf.id}`, '仓库信息未配置全！'],
    [`/api/repos/preview_repo_acl?id=${notText.id}`, '仓库获取本地数据错误，请检查仓库配置信息！', /authz on disk is not UTF-8 text/],
    [`/api/repos/preview_repo_acl?id=${missing.id}`, '仓库获取本地数据错误，请检查仓库配置信息！', /cannot find .*passwd/],
    ['/api/repos/acl_history', '参数传递错误'],
    ['/api/repos/acl_history?id=999999', '参数传递错误'],
    ['/api/repos/acl_history_entry', '参数传递错误'],
    ['/api/repos/acl_history_entry?id=999999', '数据获取错误'],
    [`/api/repos/effective_access?id=${main.id}`, '参数传递错误'],
    [`/api/repos/effective_access?id=${main.id}&user_id=999999`, '参数传递错误'],
    [`/api/repos/effective_access?id=${main.id}&user_id=${gone}`, '参数传递错误'],
    [`/api/repos/effective_access?id=999999&user_id=${ids.alice}`, '参数传递错误'],
    ['/api/repos/path_access?path=/', '参数传递错误'],
    ['/api/repos/path_access?id=999999&path=/', '参数传递错误'],
    [`/api/repos/path_access?id=${ids.web}&path=${encodeURIComponent('/a/../../b')}`, '权限规则无法写入 authz 文件', /cannot name an authz section/],
  ];
  for (const [p, msg, reason] of cases) {
    const r = await get(p);
    assert.deepEqual([r.code, r.msg], [-1, msg], p);
    if (reason) assert.match(r.data, reason, p);
  }
  assert.deepEqual(fs.readdirSync(notText.conf).sort(), ['authz', 'passwd', 'svnserve.conf']);
  assert.deepEqual(rows(`select count(*) n from repo_acl_syncs where repo_id in (${deleted.id}, ${notText.id})`), [{ n: 0 }]);

  // A refused sync shows why, keeps the old pair and records nothing.
  const refused = await sync(missing);
  assert.deepEqual([refused.code, refused.msg], [-1, '配置信息同步失败']);
  assert.match(refused.data, /cannot find .*passwd/);
  assert.deepEqual(rows(`select count(*) n from repo_acl_syncs where repo_id = ${missing.id}`), [{ n: 0 }]);

  // A rule stored before saves checked names: no answer pretends the rules could be written.
  await rule('/api/repos/add_repo_acl', { repo_id: String(deleted.id), user_id: String(ids.carol), acl_name: 'r' });
  sqlite(s.dir, `update users set user_name = 'car=ol' where id = ${ids.carol}`);
  try {
    const r = await get(`/api/repos/effective_access?id=${deleted.id}&user_id=${ids.carol}`);
    assert.deepEqual([r.code, r.msg], [-1, '权限规则无法写入 authz 文件']);
    assert.match(r.data, /car=ol/);
    const preview = ok(await get(`/api/repos/preview_repo_acl?id=${deleted.id}`), 'preview').data;
    assert.equal(preview.valid, false);
    assert.match(preview.problems[0], /car=ol/);
  } finally {
    sqlite(s.dir, `update users set user_name = 'carol' where id = ${ids.carol}`);
  }
});

test('only administrators may ask: visitors get 201, other accounts 202', async () => {
  ok(await post('/api/user/add_user', { ID: 0, user_name: 'plain', password: 'plain-pw' }), 'plain');
  const plain = await s.login('plain', 'plain-pw');
  for (const p of [`/api/repos/preview_repo_acl?id=${main.id}`, `/api/repos/acl_history?id=${main.id}`, '/api/repos/acl_history_entry?id=1',
    '/api/repos/acl_drift', `/api/repos/effective_access?id=${main.id}&user_id=${ids.alice}`, `/api/repos/path_access?id=${ids.web}&path=/`]) {
    assert.equal((await s.request(p)).json.code, 201, `visitor ${p}`);
    assert.equal((await s.request(p, { cookie: plain })).json.code, 202, `plain ${p}`);
  }
});
