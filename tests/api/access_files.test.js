// The access files of a root written through HTTP and obeyed by a real svnserve: who can
// read and write after "sync", as the svn client sees it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startServer, sqlite } = require('../support/server');
const { makeSvnRoot, startSvnserve, canRead, canWrite, svn } = require('../support/svn');

let s;
let cookie;
let svnserve;
let root;   // { dir, conf }
let rootId;
const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');
const idOf = (sql) => rows(sql)[0].id;
const sync = () => post('/api/repos/sync_repo_acl_to_local', { id: String(rootId) });
const read = (name) => fs.readFileSync(path.join(root.conf, name), 'utf8');

async function user(name, password) {
  assert.equal((await post('/api/user/add_user', { ID: 0, user_name: name, password })).code, 200);
  return idOf(`select id from users where user_name = '${name}'`);
}

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
  root = makeSvnRoot({ repos: ['found'] });
  svnserve = await startSvnserve(root.dir);
  await post('/api/repos/add_repos', { repo_name: 'main', repo_svn_addr: svnserve.url, repo_linux_dir: root.dir, repo_conf_dir: root.conf });
  rootId = idOf('select max(id) id from repos');
  assert.equal((await post('/api/repos/sync_local_repos', { id: rootId })).code, 200);
  assert.equal((await post('/api/repos/add_repos_ptoject', { repo_id: String(rootId), proj_name: 'web', proj_desc: 'site' })).code, 200);
});
test.after(async () => {
  if (svnserve) await svnserve.stop();
  if (s) await s.stop();
});

test('rules for users, for roles held by users and by groups, on "/" and on project paths reach svnserve exactly', async () => {
  const pw = { alice: 'a-pw', bob: 'b-pw', carol: 'c pw with blanks', dave: 'd-pw', erin: 'e-pw' };
  const id = {};
  for (const [name, password] of Object.entries(pw)) id[name] = await user(name, password);
  // carol is in group "devs", which holds role "writers"; bob holds it himself.
  await post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: 'Developers', group_py_name: 'devs' });
  const devs = idOf("select id from \"groups\" where group_py_name = 'devs'");
  await post('/api/user/group_add_user', { user_id: String(id.carol), group_id: String(devs) });
  await post('/api/user/add_role', { ID: 0, role_name: 'Writers', role_py_name: 'writers' });
  const writers = idOf("select id from roles where role_py_name = 'writers'");
  await post('/api/user/add_user_group_role', { ID: 0, role_id: String(writers), user_id: String(id.bob) });
  await post('/api/user/add_user_group_role', { ID: 0, role_id: String(writers), group_id: String(devs) });
  // A role held by a group nobody is in: its @line still needs a definition.
  await post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: 'Nobody', group_py_name: 'nobody' });
  const nobody = idOf("select id from \"groups\" where group_py_name = 'nobody'");
  await post('/api/user/add_role', { ID: 0, role_name: 'Ghosts', role_py_name: 'ghosts' });
  const ghosts = idOf("select id from roles where role_py_name = 'ghosts'");
  await post('/api/user/add_user_group_role', { ID: 0, role_id: String(ghosts), group_id: String(nobody) });

  const web = idOf("select id from repo_projects where proj_name = 'web'");
  const found = idOf("select id from repo_projects where proj_name = 'found'");
  const rule = (p, body) => post(p, { user_id: '', role_id: '', ...body }).then((r) => assert.equal(r.code, 200, JSON.stringify(body)));
  await rule('/api/repos/add_repo_acl', { repo_id: String(rootId), user_id: String(id.alice), acl_name: 'r' });
  await rule('/api/repos/add_project_acl', { proj_id: String(web), proj_path: '/', role_id: String(writers), acl_name: 'rw' });
  await rule('/api/repos/add_project_acl', { proj_id: String(web), proj_path: '/secret/', user_id: String(id.erin), acl_name: 'rw' });
  await rule('/api/repos/add_project_acl', { proj_id: String(found), proj_path: '/', role_id: String(ghosts), acl_name: 'r' });
  await rule('/api/repos/add_project_acl', { proj_id: String(found), proj_path: '/', user_id: String(id.dave), acl_name: '' });

  const synced = await sync();
  assert.deepEqual([synced.code, synced.data], [200, '配置信息同步成功']);
  execFileSync('svnauthz', ['validate', path.join(root.conf, 'authz')]);
  assert.match(read('authz'), /^\[groups\]\ndevs = carol\nnobody = \n/);
  assert.match(read('authz'), /\n\[web:\/secret\]\nerin = rw\n/);
  assert.deepEqual(read('passwd').split('\n').filter((l) => /^(alice|carol) /.test(l)), ['alice = a-pw', 'carol = c pw with blanks']);

  const web_ = `${svnserve.url}/web`;
  const found_ = `${svnserve.url}/found`;
  const can = async (who, url) => [await canRead(url, who, pw[who]), await canWrite(url, who, pw[who])];
  assert.deepEqual(await can('alice', web_), [true, false], 'alice reads the whole root');
  assert.deepEqual(await can('alice', found_), [true, false]);
  assert.deepEqual(await can('bob', web_), [true, true], 'bob writes web through his role');
  assert.deepEqual(await can('carol', web_), [true, true], 'carol writes web through her group');
  assert.deepEqual(await can('carol', found_), [false, false]);
  assert.deepEqual(await can('dave', web_), [false, false], 'no rule, no access');
  assert.deepEqual(await can('erin', web_), [false, false], 'erin only has /secret');
  assert.equal((await svn(['mkdir', '-m', 'm', '--', `${web_}/secret`], { user: 'bob', password: pw.bob })).code, 0);
  assert.deepEqual(await can('erin', `${web_}/secret`), [true, true]);
  assert.equal(await canRead(web_, 'bob', 'wrong password'), false);
  assert.equal((await svn(['list', '--', web_])).code === 0, false, 'anonymous is refused');

  // Removing the role from bob and the rule from alice takes effect at the next sync.
  const assignment = idOf(`select id from role_group_users where user_id = ${id.bob}`);
  await post('/api/user/del_user_group_role', { id: assignment });
  const aliceRule = idOf(`select id from repo_users where user_id = ${id.alice}`);
  assert.equal((await post('/api/repos/del_repo_acl', { id: aliceRule })).code, 200);
  assert.equal(await canRead(web_, 'bob', pw.bob), true, 'nothing changes before the sync');
  assert.equal((await sync()).code, 200);
  assert.deepEqual(await can('bob', web_), [false, false]);
  assert.deepEqual(await can('alice', found_), [false, false]);
  assert.deepEqual(await can('carol', web_), [true, true]);
});

test('sync failures answer their texts and leave both files as they were', async () => {
  const before = [read('authz'), read('passwd')];
  for (const [body, msg] of [[{}, '获取数据错误'], [{ id: 'abc' }, '获取数据错误'], [{ id: '0' }, '获取数据错误'], [{ id: rootId }, '获取数据错误'],
    [{ id: '-1' }, '获取数据错误'], [{ id: '999999' }, '参数传递错误']]) {
    const r = await post('/api/repos/sync_repo_acl_to_local', body);
    assert.deepEqual([r.code, r.msg], [-1, msg], JSON.stringify(body));
  }
  await post('/api/repos/add_repos', { repo_name: 'noconf', repo_svn_addr: 'svn://h', repo_linux_dir: root.dir, repo_conf_dir: '' });
  const noconf = idOf('select max(id) id from repos');
  assert.deepEqual(await post('/api/repos/sync_repo_acl_to_local', { id: String(noconf) }).then((r) => [r.code, r.msg]), [-1, '仓库信息未配置全！']);

  // A configuration directory without "passwd" (or without "authz") fails and writes nothing.
  const bare = makeSvnRoot({ files: false });
  fs.writeFileSync(path.join(bare.conf, 'authz'), 'old authz\n');
  await post('/api/repos/add_repos', { repo_name: 'bare', repo_svn_addr: 'svn://h', repo_linux_dir: bare.dir, repo_conf_dir: bare.conf });
  const bareId = idOf('select max(id) id from repos');
  const bareSync = () => post('/api/repos/sync_repo_acl_to_local', { id: String(bareId) }).then((r) => [r.code, r.msg]);
  assert.deepEqual(await bareSync(), [-1, '配置信息同步失败']);
  assert.equal(fs.readFileSync(path.join(bare.conf, 'authz'), 'utf8'), 'old authz\n');
  assert.equal(fs.existsSync(path.join(bare.conf, 'passwd')), false);
  fs.renameSync(path.join(bare.conf, 'authz'), path.join(bare.conf, 'passwd'));
  assert.deepEqual(await bareSync(), [-1, '配置信息同步失败']);
  assert.deepEqual(fs.readdirSync(bare.conf).sort(), ['passwd', 'svnserve.conf']);

  // A directory the server may not write to (skipped as root, who may write anywhere).
  if (process.getuid() !== 0) {
    fs.writeFileSync(path.join(bare.conf, 'authz'), '');
    fs.chmodSync(bare.conf, 0o555);
    try {
      assert.deepEqual(await bareSync(), [-1, '配置信息同步失败']);
    } finally {
      fs.chmodSync(bare.conf, 0o755);
    }
  }
  assert.deepEqual([read('authz'), read('passwd')], before);
});

test('concurrent syncs of one root never leave a half-written or mismatched pair', async () => {
  fs.chmodSync(path.join(root.conf, 'passwd'), 0o640);
  const names = [];
  for (let i = 0; i < 6; i++) names.push(await user(`racer${i}`, `pw${i}`));
  const web = idOf("select id from repo_projects where proj_name = 'web'");
  const work = [];
  for (let i = 0; i < 24; i++) {
    work.push(sync());
    if (i % 4 === 0) work.push(post('/api/repos/add_project_acl', { proj_id: String(web), proj_path: `/race${i}`, user_id: String(names[i % 6]), role_id: '', acl_name: 'rw' }));
  }
  const results = await Promise.all(work);
  assert.ok(results.every((r) => r.code === 200), JSON.stringify(results.filter((r) => r.code !== 200)));
  assert.equal((await sync()).code, 200);
  execFileSync('svnauthz', ['validate', path.join(root.conf, 'authz')]);
  for (let i = 0; i < 24; i += 4) assert.match(read('authz'), new RegExp(`\\n\\[web:/race${i}\\]\\nracer${i % 6} = rw\\n`));
  assert.ok(read('passwd').endsWith('racer5 = pw5\n'));
  assert.deepEqual(fs.readdirSync(root.conf).sort(), ['authz', 'passwd', 'svnserve.conf'], 'no temporary files left');
  assert.equal(fs.statSync(path.join(root.conf, 'passwd')).mode & 0o777, 0o640, 'the file keeps its mode');
});
