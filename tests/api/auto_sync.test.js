// The automatic sync of [access]: writes that change what a root's access files would hold
// rewrite them without pressing "立即同步权限到项目"; writes that change nothing of a root's
// files, and servers without it, write nothing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { configText, makeWorkdir, runToExit, startServer, sqlite } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');

const SYSTEM = '系统（自动同步）';
const ok = (r, what) => { assert.ok(r.code === 200 || r.code === 0, `${what}: ${JSON.stringify(r)}`); return r; };
const read = (root, name) => fs.readFileSync(path.join(root.conf, name), 'utf8');

/** Resolves once `check` answers true, trying until `ms` have passed; then fails with `what`. */
async function until(check, what, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`not within ${ms} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** A started server with one signed-in administrator and helpers. */
async function serve(access) {
  const s = await startServer(access ? { access } : {});
  const cookie = await s.login();
  const get = (p) => s.request(p, { cookie }).then((r) => r.json);
  const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
  const idOf = (sql) => JSON.parse(sqlite(s.dir, sql))[0].id;
  const api = {
    s, get, post, idOf,
    async addUser(name) {
      ok(await post('/api/user/add_user', { ID: 0, user_name: name, password: `pw-${name}` }), name);
      return idOf(`select id from users where user_name = '${name}'`);
    },
    /** A root on disk with empty authz and passwd, registered through the API. */
    async addRoot(name) {
      const root = makeSvnRoot();
      ok(await post('/api/repos/add_repos', { repo_name: name, repo_svn_addr: 'svn://127.0.0.1/x', repo_linux_dir: root.dir, repo_conf_dir: root.conf }), name);
      return { ...root, id: idOf(`select id from repos where repo_name = '${name}'`) };
    },
    allow: (root, userId, acl = 'rw') => post('/api/repos/add_repo_acl', { repo_id: String(root.id), user_id: String(userId), role_id: '', acl_name: acl }).then((r) => ok(r, 'rule')),
    /** The root's syncs, newest first. */
    history: async (root) => ok(await get(`/api/repos/acl_history?id=${root.id}&page=1&limit=1000`), 'history').data,
    /** Whether the root's files on disk are what a sync would write now. */
    inStep: async (root) => ok(await get('/api/repos/acl_drift'), 'drift').data.find((d) => d.id === root.id).state === 'in_step',
  };
  return api;
}

test('with auto_sync on, writes that change access rewrite the files; other writes and hand edits are left alone', async (t) => {
  const a = await serve({ auto_sync: 'true', auto_sync_delay_ms: '150' });
  t.after(() => a.s.stop());
  const alice = await a.addUser('alice');
  const main = await a.addRoot('main');
  const other = await a.addRoot('other');
  // A root registered while the server runs is written at the next write's check.
  await until(async () => (await a.history(main)).length === 1 && (await a.history(other)).length === 1, 'first syncs of both roots');
  assert.match(read(main, 'passwd'), /^\[users\]\nadmin = admin-pw\nalice = pw-alice\n$/);

  await t.test('a rule added is written without pressing sync, and recorded as the system', async () => {
    await a.allow(main, alice, 'r');
    await until(() => read(main, 'authz').includes('\n[/]\nalice = r\n'), 'alice = r in authz');
    const [newest] = await a.history(main);
    assert.deepEqual([newest.user_name, newest.user_id], [SYSTEM, '0']);
    assert.ok(await a.inStep(main));
  });

  await t.test('a burst of writes gives few runs, and the last files hold every write', async () => {
    const users = [];
    for (let i = 0; i < 8; ++i) users.push(await a.addUser(`burst${i}`));
    await until(async () => read(main, 'passwd').includes('\nburst7 = pw-burst7\n') && await a.inStep(main), 'accounts written');
    const before = (await a.history(main)).length;
    await Promise.all(users.map((id) => a.allow(main, id, 'rw')));
    await until(() => read(main, 'authz').split('\n').filter((l) => /^burst\d = rw$/.test(l)).length === 8, 'every burst rule in authz');
    await until(() => a.inStep(main), 'files in step');
    const runs = (await a.history(main)).length - before;
    // Eight rules at once; one more allows for the accounts' run recording just after it wrote.
    assert.ok(runs >= 1 && runs <= 2, `runs: ${runs}`);
  });

  await t.test('a role description or another root\'s rule runs nothing for this root; a hand edit stays until the rules move on', async () => {
    ok(await a.post('/api/user/add_role', { ID: 0, role_name: 'Readers', role_py_name: 'readers', role_desc: 'first' }), 'role');
    const role = a.idOf("select id from roles where role_py_name = 'readers'");
    ok(await a.post('/api/user/add_role', { ID: role, role_desc: 'second' }), 'role description');
    assert.equal(a.idOf("select count(*) id from roles where role_desc = 'second'"), 1);
    fs.appendFileSync(path.join(main.conf, 'authz'), '\n[/hand]\nalice = rw\n');
    const mainRuns = (await a.history(main)).length;
    const otherRuns = (await a.history(other)).length;
    await a.allow(other, alice, 'r');
    await until(async () => (await a.history(other)).length === otherRuns + 1, 'the other root synced');
    assert.equal((await a.history(main)).length, mainRuns, 'no run for a root whose files would stay the same');
    assert.ok(read(main, 'authz').endsWith('\n[/hand]\nalice = rw\n'), 'the hand edit stays');

    const bob = await a.addUser('bob');  // a new account changes every root's passwd
    await until(() => read(main, 'passwd').includes('\nbob = pw-bob\n'), 'bob in passwd');
    assert.ok(!read(main, 'authz').includes('[/hand]'), 'the rules moved on: the files are written again');
    await until(async () => (await a.history(other)).length === otherRuns + 2, 'the other root synced again');
    assert.ok(bob > 0);
  });

  await t.test('a failed run leaves the old files, says why once, and the next write tries again', async () => {
    const broken = await a.addRoot('broken');
    await until(async () => (await a.history(broken)).length === 1, 'first sync');
    const authz = read(broken, 'authz');
    fs.rmSync(path.join(broken.conf, 'passwd'));
    const failures = () => a.s.stderr().split('\n').filter((l) => l.startsWith(`automatic sync of root ${broken.id} (`)).length;
    await a.addUser('carol');
    await until(() => failures() === 1, 'one failure line');
    assert.match(a.s.stderr(), new RegExp(`automatic sync of root ${broken.id} \\(${broken.conf}\\) failed, the old files stay: .*passwd`));
    assert.equal(read(broken, 'authz'), authz);
    assert.equal((await a.history(broken)).length, 1);
    // Another root's write starts the next check, which tries this root once more.
    const otherRuns = (await a.history(other)).length;
    await a.allow(other, alice, 'rw');
    await until(async () => (await a.history(other)).length === otherRuns + 1, 'the other root synced');
    await until(() => failures() === 2, 'one more failure line');
    fs.writeFileSync(path.join(broken.conf, 'passwd'), '');
    await a.addUser('dave');
    await until(() => read(broken, 'passwd').includes('\ndave = pw-dave\n'), 'written once the file is back');
    assert.equal(failures(), 2, 'no retry in a loop');
  });
});

test('with auto_sync = false nothing is written until sync is pressed', async (t) => {
  const a = await serve({ auto_sync: 'false', auto_sync_delay_ms: '50' });
  t.after(() => a.s.stop());
  const root = await a.addRoot('main');
  await a.allow(root, await a.addUser('alice'));
  // Ten times the delay an automatic sync would have waited.
  await new Promise((r) => setTimeout(r, 500));
  assert.deepEqual([read(root, 'authz'), read(root, 'passwd'), (await a.history(root)).length], ['', '', 0]);
  ok(await a.post('/api/repos/sync_repo_acl_to_local', { id: String(root.id) }), 'sync');
  assert.match(read(root, 'authz'), /alice = rw/);
  assert.equal((await a.history(root))[0].user_name, 'admin');
});

const refused = [
  ['auto_sync not a boolean', { auto_sync: 'sometimes' }, '配置文件：[access] auto_sync应该是true或false！'],
  ['delay too short', { auto_sync: 'true', auto_sync_delay_ms: '10' }, '配置文件：[access] auto_sync_delay_ms应该是50到60000之间的整数！'],
  ['delay not a number, even when off', { auto_sync: 'false', auto_sync_delay_ms: 'soon' }, '配置文件：[access] auto_sync_delay_ms应该是50到60000之间的整数！'],
];
for (const [name, access, message] of refused) {
  test(`a bad [access] key stops start-up and fails --check-config: ${name}`, async () => {
    const dir = makeWorkdir(configText({ access }));
    for (const args of [[], ['--check-config']]) {
      const r = await runToExit(dir, 15000, args);
      assert.deepEqual([r.code, r.stderr.trim()], [2, message], args.join(' '));
    }
  });
}
