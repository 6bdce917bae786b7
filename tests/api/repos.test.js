// Repository roots, discovery, projects and access rules through HTTP, with real svnadmin.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, sqlite } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');

let s;
let cookie;
const get = (p) => s.request(p, { cookie }).then((r) => r.json);
const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');
const outcome = (r) => [r.code, r.code === 200 || r.code === 0 ? r.data : r.msg];

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
});
test.after(async () => { await s.stop(); });

/** Registers a root through the API and returns its ID. */
async function addRoot(fields) {
  assert.deepEqual(outcome(await post('/api/repos/add_repos', { repo_name: 'r', repo_svn_addr: 'svn://127.0.0.1:1', repo_linux_dir: '/nonexistent', repo_conf_dir: '/nonexistent', ...fields })), [200, '保存成功！']);
  return rows('select max(id) id from repos')[0].id;
}

test('guards: visitors get 201, signed-in users who are no administrators get 202, the project list is open to them', async () => {
  await post('/api/user/add_user', { ID: 0, user_name: 'plain', password: 'pw' });
  const plain = await s.login('plain', 'pw');
  const root = await addRoot({ repo_name: 'guarded' });
  for (const [method, p] of [['GET', '/api/repos/list_all_repos'], ['POST', '/api/repos/add_repos'], ['POST', '/api/repos/sync_local_repos'],
    ['POST', '/api/repos/add_repos_ptoject'], ['POST', '/api/repos/add_repo_acl'], ['POST', '/api/repos/add_project_acl'],
    ['GET', '/api/repos/list_all_repo_acl?id=1'], ['GET', '/api/repos/list_all_repo_project_acl?id=1'], ['POST', '/api/repos/del_repo_acl'],
    ['POST', '/api/repos/del_repo_project_acl'], ['POST', '/api/repos/sync_repo_acl_to_local']]) {
    const body = method === 'POST' ? {} : undefined;
    assert.equal((await s.request(p, { method, body })).json.code, 201, `visitor ${p}`);
    assert.equal((await s.request(p, { method, body, cookie: plain })).json.code, 202, `plain ${p}`);
  }
  assert.equal((await s.request('/api/repos/list_all_repo_project?id=1')).json.code, 201);
  assert.deepEqual(outcome((await s.request(`/api/repos/list_all_repo_project?id=${root}`, { cookie: plain })).json), [200, []]);
});

test('roots: save, update keeping empty fields, unknown ids, list in ascending id', async () => {
  const id = await addRoot({ repo_name: 'first', repo_svn_addr: 'svn://h/a', repo_linux_dir: '/srv/a', repo_conf_dir: '/srv/a/conf' });
  assert.deepEqual(outcome(await post('/api/repos/add_repos', { id, repo_name: '', repo_svn_addr: 'svn://h/b' })), [200, '保存成功！']);
  assert.deepEqual(outcome(await post('/api/repos/add_repos', { ID: 99999, repo_name: 'ghost' })), [-1, '保存失败！']);
  // A body that is no JSON object saves nothing (it would store a root of empty texts).
  const count = () => rows('select count(*) n from repos')[0].n;
  const roots = count();
  for (const body of ['not json', '[1,2]', '"text"', '']) assert.deepEqual(outcome(await post('/api/repos/add_repos', body)), [-1, '保存失败！'], body);
  assert.equal(count(), roots);
  const list = await get('/api/repos/list_all_repos');
  assert.equal(list.code, 200);
  const ids = list.data.map((r) => r.ID);
  assert.deepEqual(ids, [...ids].sort((a, b) => a - b));
  const saved = list.data.find((r) => r.ID === id);
  assert.deepEqual([saved.repo_name, saved.repo_svn_addr, saved.repo_linux_dir, saved.repo_conf_dir, saved.is_deleet], ['first', 'svn://h/b', '/srv/a', '/srv/a/conf', false]);
});

test('discovery: sub-directories but "conf", links and files; names kept, addresses rewritten; failures', async () => {
  const { dir } = makeSvnRoot({ repos: ['alpha'] });
  for (const d of ['Conf', 'conf2', '.hidden', 'beta']) fs.mkdirSync(path.join(dir, d));
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'x');
  fs.symlinkSync(path.join(dir, 'beta'), path.join(dir, 'linked'));
  const root = await addRoot({ repo_svn_addr: 'svn://h/one', repo_linux_dir: `  ${dir} \t` });

  assert.deepEqual(outcome(await post('/api/repos/sync_local_repos', { id: root })), [200, '获取列表成功！']);
  const names = () => rows(`select id, proj_name, proj_svn_addr, proj_desc, proj_create_user_id from repo_projects where repo_id = ${root} order by id`);
  assert.deepEqual(names().map((p) => p.proj_name), ['.hidden', 'Conf', 'alpha', 'beta', 'conf2']);
  assert.deepEqual(names().map((p) => [p.proj_svn_addr, p.proj_desc, p.proj_create_user_id]).slice(2, 3), [['svn://h/one/alpha', '', 0]]);

  // A known project keeps its row and description; only its address follows the root's.
  sqlite(s.dir, `update repo_projects set proj_desc = 'kept' where repo_id = ${root} and proj_name = 'alpha'`);
  const before = names();
  await post('/api/repos/add_repos', { ID: root, repo_svn_addr: 'svn://h/two' });
  assert.deepEqual(outcome(await post('/api/repos/sync_local_repos', { id: root })), [200, '获取列表成功！']);
  const after = names();
  assert.deepEqual(after.map((p) => p.id), before.map((p) => p.id));
  assert.deepEqual(after.find((p) => p.proj_name === 'alpha'), { ...before.find((p) => p.proj_name === 'alpha'), proj_svn_addr: 'svn://h/two/alpha', proj_desc: 'kept' });

  // The same directory under another root makes projects of that root only.
  const other = await addRoot({ repo_svn_addr: 'svn://h/other', repo_linux_dir: dir });
  assert.deepEqual(outcome(await post('/api/repos/sync_local_repos', { id: other })), [200, '获取列表成功！']);
  assert.equal(after.length, names().length);

  const onlyConf = makeSvnRoot().dir;
  fs.writeFileSync(path.join(onlyConf, 'plain'), '');
  const empty = await addRoot({ repo_linux_dir: onlyConf });
  const missing = await addRoot({ repo_linux_dir: path.join(onlyConf, 'missing') });
  for (const [body, want] of [[{ id: empty }, '获取列表失败或已同步一致！'], [{ id: missing }, '仓库获取本地数据错误，请检查仓库配置信息！'],
    [{ id: 0 }, '获取数据错误'], [{}, '获取数据错误'], [{ id: '7' }, '获取数据错误'], [{ id: 999999 }, '参数传递错误'], ['not json', '获取数据错误']]) {
    assert.deepEqual(outcome(await post('/api/repos/sync_local_repos', body)), [-1, want], JSON.stringify(body));
  }
  assert.equal(rows(`select count(*) n from repo_projects where repo_id in (${empty}, ${missing})`)[0].n, 0);
});

test('projects: svnadmin makes the repository, names that would leave the root never reach it', async () => {
  const { dir } = makeSvnRoot();
  const root = await addRoot({ repo_svn_addr: 'svn://h/p', repo_linux_dir: dir });
  const create = (fields) => post('/api/repos/add_repos_ptoject', { repo_id: String(root), proj_desc: 'd', ...fields });

  assert.deepEqual(outcome(await create({ proj_name: '  web ' })), [200, '保存成功！']);
  assert.ok(fs.existsSync(path.join(dir, 'web', 'format')), 'a real repository');
  const admin = rows("select id from users where user_name = 'admin'")[0].id;
  assert.deepEqual(rows(`select proj_name, proj_svn_addr, proj_desc, proj_create_user_id from repo_projects where repo_id = ${root}`),
    [{ proj_name: 'web', proj_svn_addr: 'svn://h/p/web', proj_desc: 'd', proj_create_user_id: admin }]);

  for (const name of ['', '   ', '.', '..', '../escape', 'a/b', 'a\\b', 'x:y', 'x@y', 'a%41', 'line\nbreak', '[x]']) {
    assert.deepEqual(outcome(await create({ proj_name: name })), [-1, '保存失败！'], JSON.stringify(name));
  }
  assert.deepEqual(fs.readdirSync(dir).sort(), ['conf', 'web']);
  assert.equal(fs.existsSync(path.join(path.dirname(dir), 'escape')), false, 'nothing made beside the root');

  // The tool refuses (the directory exists and is not empty): nothing stored.
  assert.deepEqual(outcome(await create({ proj_name: 'web' })), [-1, '保存失败！']);
  assert.deepEqual(outcome(await create({ proj_name: 'x', repo_id: '999999' })), [-1, '保存失败！']);
  assert.deepEqual(outcome(await create({ proj_name: 'x', repo_id: '' })), [-1, '保存失败！']);
  assert.equal(rows(`select count(*) n from repo_projects where repo_id = ${root}`)[0].n, 1);

  // Listing: absent id, empty id, a root without projects.
  assert.deepEqual(outcome(await get('/api/repos/list_all_repo_project')), [-1, '参数传递错误']);
  assert.deepEqual(outcome(await get('/api/repos/list_all_repo_project?id=')), [200, []]);
  const list = await get(`/api/repos/list_all_repo_project?id=${root}`);
  assert.deepEqual(list.data.map((p) => [p.proj_name, p.repo_id]), [['web', String(root)]]);
});

test('projects: a tool that hangs is stopped at the time limit and the call fails', async () => {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-fakebin-'));
  fs.writeFileSync(path.join(bin, 'svnadmin'), '#!/bin/sh\nexec sleep 600\n', { mode: 0o755 });
  const slow = await startServer({ svn: { timeout_seconds: '1' }, env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    const c = await slow.login();
    const { dir } = makeSvnRoot();
    await slow.request('/api/repos/add_repos', { cookie: c, body: { repo_name: 'r', repo_svn_addr: 'svn://h', repo_linux_dir: dir, repo_conf_dir: dir } });
    const started = Date.now();
    const r = await slow.request('/api/repos/add_repos_ptoject', { cookie: c, body: { repo_id: '1', proj_name: 'p', proj_desc: 'd' } });
    assert.deepEqual([r.json.code, r.json.msg], [-1, '保存失败！']);
    assert.ok(Date.now() - started < 10000, 'answered soon after the limit');
    assert.equal(JSON.parse(sqlite(slow.dir, 'select count(*) n from repo_projects'))[0].n, 0);
    // Other routes kept answering meanwhile, and still do.
    assert.equal((await slow.request('/api/repos/list_all_repos', { cookie: c })).json.code, 200);
  } finally {
    await slow.stop();
  }
});

test('access rules: save, refuse what svnserve could not take, list newest first with names, delete once', async () => {
  const root = await addRoot({ repo_name: 'rules' });
  const { dir } = makeSvnRoot();
  const projRoot = await addRoot({ repo_linux_dir: dir });
  await post('/api/repos/add_repos_ptoject', { repo_id: String(projRoot), proj_name: 'ruled', proj_desc: 'd' });
  const proj = rows("select id from repo_projects where proj_name = 'ruled'")[0].id;
  await post('/api/user/add_user', { ID: 0, user_name: 'ruler', password: 'pw' });
  const user = rows("select id from users where user_name = 'ruler'")[0].id;
  await post('/api/user/add_role', { ID: 0, role_name: 'Readers', role_py_name: 'readers' });
  const role = rows("select id from roles where role_py_name = 'readers'")[0].id;

  const addRoot_ = (f) => post('/api/repos/add_repo_acl', { repo_id: String(root), user_id: '', role_id: '', acl_name: 'r', ...f });
  const addProj = (f) => post('/api/repos/add_project_acl', { proj_id: String(proj), proj_path: '/', user_id: '', role_id: '', acl_name: 'r', ...f });
  for (const [add, f] of [[addRoot_, { user_id: String(user) }], [addRoot_, { role_id: String(role), acl_name: 'rw' }], [addRoot_, {}],
    [addProj, { user_id: String(user), proj_path: '/trunk/' }], [addProj, { role_id: String(role), proj_path: 'branches//x/./' }], [addProj, { proj_path: '' }]]) {
    assert.deepEqual(outcome(await add(f)), [200, '保存成功！'], JSON.stringify(f));
  }
  for (const [add, f] of [[addRoot_, { acl_name: 'w' }], [addRoot_, { acl_name: 'r\n[x]' }], [addRoot_, { repo_id: '999999' }], [addRoot_, { repo_id: '' }],
    [addRoot_, { user_id: '999999' }], [addRoot_, { role_id: '999999' }], [addProj, { proj_path: '/../other' }], [addProj, { proj_path: '/a]b' }],
    [addProj, { proj_path: '/x\ny' }], [addProj, { proj_id: '999999' }], [addProj, { acl_name: 'rwx' }]]) {
    assert.deepEqual(outcome(await add(f)), [-1, '保存失败！'], JSON.stringify(f));
  }
  assert.deepEqual(rows(`select proj_path from project_users where proj_id = ${proj} order by id`).map((r) => r.proj_path), ['/trunk', '/branches/x', '/']);

  const list = await get(`/api/repos/list_all_repo_acl?id=${root}`);
  assert.equal(list.code, 200);
  assert.deepEqual(Object.keys(list.data[0]), ['id', 'created_at', 'updated_at', 'deleted_at', 'repo_id', 'user_id', 'role_id', 'is_admin', 'acl_name', 'user_name', 'role_name']);
  assert.deepEqual(list.data.map((r) => [r.repo_id, r.user_name, r.role_name, r.acl_name]), [[root, null, null, 'r'], [root, null, 'Readers', 'rw'], [root, 'ruler', null, 'r']]);
  const plist = await get(`/api/repos/list_all_repo_project_acl?id=${proj}`);
  assert.deepEqual(plist.data.map((r) => [r.proj_path, r.user_name, r.role_name]), [['/', null, null], ['/branches/x', null, 'Readers'], ['/trunk', 'ruler', null]]);
  assert.deepEqual(outcome(await get('/api/repos/list_all_repo_acl')), [-1, '参数传递错误']);
  assert.deepEqual(outcome(await get('/api/repos/list_all_repo_project_acl?id=abc')), [200, []]);

  // An update with an empty permission keeps the stored one.
  const first = list.data[2].id;
  assert.deepEqual(outcome(await post('/api/repos/add_repo_acl', { ID: first, acl_name: '' })), [200, '保存成功！']);
  assert.equal(rows(`select acl_name from repo_users where id = ${first}`)[0].acl_name, 'r');

  assert.deepEqual(outcome(await post('/api/repos/del_repo_acl', { ID: first })), [200, '删除成功']);
  assert.deepEqual(outcome(await post('/api/repos/del_repo_acl', { id: first })), [-1, '删除失败']);
  for (const body of [{}, { id: '1' }, { id: 0 }, 'junk']) assert.deepEqual(outcome(await post('/api/repos/del_repo_project_acl', body)), [-1, '删除失败']);
  assert.deepEqual(outcome(await post('/api/repos/del_repo_project_acl', { id: plist.data[0].id })), [200, '删除成功']);
  assert.equal((await get(`/api/repos/list_all_repo_acl?id=${root}`)).data.length, 2);
});

test('the own profile cannot store a password that would add a line to passwd', async () => {
  await post('/api/user/add_user', { ID: 0, user_name: 'profiled', password: 'old-pw' });
  const c = await s.login('profiled', 'old-pw');
  for (const pw of ['x\nuser2 = injected', 'x\ry', 'a\u0000b']) {
    const r = await s.request('/api/user/update_current_login_info', { cookie: c, body: { password: 'old-pw', new_password: pw, new_ok_password: pw } });
    assert.deepEqual([r.json.code, r.json.msg], [-1, '用户信息修改错误'], JSON.stringify(pw));
  }
  assert.equal(rows("select password from users where user_name = 'profiled'")[0].password, 'old-pw');
  // Nor through the administrator's own saves.
  const id = rows("select id from users where user_name = 'profiled'")[0].id;
  assert.deepEqual(outcome(await post('/api/user/add_user', { ID: id, password: 'a\nb' })), [-1, '更新失败！']);
  assert.equal(rows("select password from users where user_name = 'profiled'")[0].password, 'old-pw');
});
