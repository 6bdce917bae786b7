// What ends a session or changes its rights, seen by the very next request and still so after
// a restart: the guards and the account read take the account as it is now, never a copy
// carried by the cookie.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

let s;
let admin;
test.before(async () => {
  s = await startServer();
  admin = await s.login();
});
test.after(async () => { await s?.stop(); });

const asAdmin = (p, body) => s.request(p, { cookie: admin, body }).then((r) => r.json);
const idOf = (name) => JSON.parse(sqlite(s.dir, `select id from users where user_name = '${name}'`))[0].id;

async function addUser(name, { isAdmin = false } = {}) {
  assert.equal((await asAdmin('/api/user/add_user', { ID: 0, user_name: name, password: `${name}-pw` })).code, 200);
  if (isAdmin) {
    assert.equal((await asAdmin('/api/user/update_user_by_id', { id: String(idOf(name)), is_admin: 'true', is_auth: 'true', is_delete: '' })).code, 200);
  }
  return s.login(name, `${name}-pw`);
}

/** What a cookie may do now: [user_name, is_admin, code of an administrator JSON operation, status of a page]. */
async function rights(cookie) {
  const me = (await s.request('/api/user/get_current_login_info', { cookie })).json.data;
  const json = (await s.request('/api/repos/list_all_repos', { cookie })).json.code;
  const page = (await s.request('/repos/repos_list', { cookie })).status;
  return [me.user_name, me.is_admin, json, page];
}
const OUT = ['', false, 201, 302];
const user = (name) => [name, false, 202, 200];
const adminOf = (name) => [name, true, 200, 200];

test('sign-out, flags, password changes and removed accounts reach old cookies at once, and after a restart', async () => {
  const cookies = {};
  const cases = [
    ['a cookie saved before sign-out', async () => {
      cookies.signedOut = await addUser('carol');
      cookies.carolElsewhere = await s.login('carol', 'carol-pw');
      await s.request('/api/user/logout', { cookie: cookies.signedOut });
    }, { signedOut: OUT, carolElsewhere: user('carol') }],
    ['an administrator whose flag was cleared', async () => {
      cookies.demoted = await addUser('bob', { isAdmin: true });
      assert.deepEqual(await rights(cookies.demoted), adminOf('bob'));
      await asAdmin('/api/user/update_user_by_id', { id: String(idOf('bob')), is_admin: '', is_auth: 'true', is_delete: '' });
    }, { demoted: user('bob') }],
    ['the own password changed in another session', async () => {
      cookies.other = await addUser('frank');
      const changing = await s.login('frank', 'frank-pw');
      const r = await s.request('/api/user/update_current_login_info', { cookie: changing, body: { password: 'frank-pw', new_password: 'f2', new_ok_password: 'f2' } });
      assert.equal(r.json.code, 200);
      cookies.changing = r.cookie;
      cookies.changingBefore = changing;
    }, { other: OUT, changingBefore: OUT, changing: user('frank') }],
    ['a password reset by an administrator', async () => {
      cookies.reset = await addUser('gina');
      assert.equal((await asAdmin('/api/user/reset_user_password', { id: String(idOf('gina')) })).code, 200);
    }, { reset: OUT }],
    ['an account soft-deleted by another process', async () => {
      cookies.softDeleted = await addUser('hal', { isAdmin: true });
      sqlite(s.dir, "update users set deleted_at = '2024-01-01 00:00:00+00:00' where user_name = 'hal'");
    }, { softDeleted: OUT }],
    ['an account row removed by another process', async () => {
      cookies.removed = await addUser('ivy');
      sqlite(s.dir, "delete from users where user_name = 'ivy'");
    }, { removed: OUT }],
    ['a flag set by another process', async () => {
      cookies.promoted = await addUser('jay');
      assert.deepEqual(await rights(cookies.promoted), user('jay'));
      sqlite(s.dir, "update users set is_admin = 1 where user_name = 'jay'");
    }, { promoted: adminOf('jay') }],
  ];
  const want = { admin: adminOf('admin') };
  for (const [name, act, expected] of cases) {
    await act();
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(await rights(cookies[key]), value, `${name}: ${key}`);
    Object.assign(want, expected);
  }
  cookies.admin = admin;

  // The demoted administrator cannot make an administrator with the cookie of before.
  const sneaky = await s.request('/api/user/add_user', { cookie: cookies.demoted, body: { ID: 0, user_name: 'sneaky', password: 'x', is_admin: true } });
  assert.match(sneaky.headers.get('content-type'), /^text\/html/);
  assert.equal(sqlite(s.dir, "select id from users where user_name = 'sneaky'").trim(), '');

  await s.stop();
  s = await startServer({ dir: s.dir });
  for (const [key, value] of Object.entries(want)) assert.deepEqual(await rights(cookies[key]), value, `after a restart: ${key}`);
});

test('signing out over and over ends the account\'s other sessions once its record of them is full', async () => {
  const kept = await addUser('loop');
  const first = await s.login('loop', 'loop-pw');
  await s.request('/api/user/logout', { cookie: first });
  const count = () => JSON.parse(sqlite(s.dir, `select count(*) as n from ended_sessions where user_id = ${idOf('loop')}`))[0].n;
  assert.equal(count(), 1);
  for (let i = 1; i < 64; i++) await s.request('/api/user/logout', { cookie: await s.login('loop', 'loop-pw') });
  assert.equal(count(), 64);
  assert.deepEqual(await rights(kept), user('loop'));
  await s.request('/api/user/logout', { cookie: await s.login('loop', 'loop-pw') });
  assert.equal(count(), 0);
  assert.deepEqual(await rights(kept), OUT);
  assert.deepEqual(await rights(first), OUT, 'a session signed out before stays out');
  assert.deepEqual(await rights(await s.login('loop', 'loop-pw')), user('loop'));
});

test('records of signed-out sessions go once no cookie carrying them can be accepted', async () => {
  const cookie = await addUser('old');
  sqlite(s.dir, `insert into ended_sessions (created_at, updated_at, session_id, user_id, expires_at) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','long-gone', ${idOf('old')}, 1)`);
  await s.request('/api/user/logout', { cookie });
  assert.deepEqual(JSON.parse(sqlite(s.dir, "select count(*) as n from ended_sessions where session_id = 'long-gone'"))[0].n, 0);
  assert.deepEqual(await rights(cookie), OUT);
});
