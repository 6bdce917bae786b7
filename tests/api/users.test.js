// Account administration through HTTP: the user list and its paging, one account, the
// flags, the password reset, creating and changing accounts, and the administrator guard.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

let s;
let cookie;
const get = (p) => s.request(p, { cookie }).then((r) => r.json);
const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
const row = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]')[0];

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
});
test.after(async () => { await s.stop(); });

async function addUser(fields) {
  const r = await post('/api/user/add_user', { ID: 0, ...fields });
  assert.equal(r.data, '更新成功！', JSON.stringify(r));
  return row(`select id from users where user_name = '${fields.user_name}'`).id;
}

test('a visitor who is no administrator gets the permission page, status 200, from every route', async () => {
  sqlite(s.dir, "insert into users (created_at, updated_at, user_name, password, is_admin) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','plain','plain-pw',0)");
  const plain = await s.login('plain', 'plain-pw');
  for (const [who, c] of [['non-administrator', plain], ['nobody', undefined]]) {
    for (const [method, p] of [['GET', '/api/user/list_page'], ['GET', '/api/user/list_tree_group'], ['POST', '/api/user/add_user'], ['POST', '/api/user/del_user_group_role']]) {
      const r = await s.request(p, { cookie: c, method, body: method === 'POST' ? { ID: 0, user_name: 'sneaky' } : undefined });
      assert.equal(r.status, 200, `${who} ${p}`);
      assert.match(r.headers.get('content-type'), /^text\/html/, `${who} ${p}`);
      assert.equal(r.json, undefined);
    }
  }
  assert.equal(row("select count(*) n from users where user_name = 'sneaky'").n, 0);
});

test('user list: summary rows of exactly eight keys, flags as 是/否, and the paging bounds', async () => {
  const ids = [1];
  for (const name of ['pa', 'pb', 'pc', 'pd']) ids.push(await addUser({ user_name: name, password: 'x', user_mail: `${name}@x` }));
  sqlite(s.dir, `update users set is_auth = 1 where id = ${ids[1]}`);
  const total = row('select count(*) n from users').n;
  const all = (await get('/api/user/list_page?page=1&limit=-1')).data;
  const allIds = all.map((u) => u.ID);
  assert.deepEqual(allIds, [...allIds].sort((a, b) => a - b));
  assert.equal(all.length, total);

  const pa = all.find((u) => u.ID === ids[1]);
  assert.deepEqual(pa, { ID: ids[1], user_name: 'pa', user_nick_name: '', user_real_name: '', user_mail: 'pa@x', is_admin: '否', is_auth: '是', is_delete: '否' });
  assert.equal(all.find((u) => u.ID === 1).is_admin, '是');

  const cases = [
    // query, expected IDs (null: the empty page is sent as null)
    ['', null],
    ['?page=1', null],
    ['?page=1&limit=0', null],
    ['?page=1&limit=2', allIds.slice(0, 2)],
    ['?page=0&limit=2', allIds.slice(0, 2)],
    ['?page=-3&limit=2', allIds.slice(0, 2)],
    ['?page=2&limit=2', allIds.slice(2, 4)],
    ['?page=99&limit=2', null],
    ['?page=2&limit=-1', allIds],
    ['?page=abc&limit=2', null], // reading stops at "page": the limit stays 0
    ['?page=2&limit=x', null],
    ['?page=9223372036854775807&limit=9223372036854775807', null],
  ];
  for (const [query, expected] of cases) {
    const r = await get('/api/user/list_page' + query);
    assert.equal(r.code, 0, query);
    assert.equal(r.count, total, query);
    assert.equal(r.msg, '', query);
    assert.deepEqual(r.data === null ? null : r.data.map((u) => u.ID), expected, query);
  }
});

test('one account and all accounts: parameter checks, and never a password', async () => {
  const id = await addUser({ user_name: 'secretive', password: 'top-secret-pw' });
  const cases = [
    ['', '参数传递错误'],
    ['?id=-1', '参数传递错误'],
    ['?id=abc', '数据获取错误'],
    ['?id=0', '数据获取错误'],
    ['?id=99999', '数据获取错误'],
  ];
  for (const [query, msg] of cases) {
    const r = await get('/api/user/find_user_by_id' + query);
    assert.deepEqual([r.code, r.msg, r.data], [-1, msg, ''], query);
  }
  const one = await s.request(`/api/user/find_user_by_id?id=${id}`, { cookie });
  assert.equal(one.json.code, 200);
  assert.equal(one.json.data.user_name, 'secretive');
  assert.equal(one.json.data.password, '');
  assert.equal(one.json.data.ID, id);

  const all = await s.request('/api/user/list_all_users', { cookie });
  assert.equal(all.json.code, 200);
  const ids = all.json.data.map((u) => u.ID);
  assert.deepEqual(ids, [...ids].sort((a, b) => a - b));
  assert.ok(all.json.data.every((u) => u.password === ''));
  assert.ok(ids.includes(id));
  for (const r of [one, all]) {
    assert.doesNotMatch(r.text, /top-secret-pw|admin-pw/);
  }
});

test('flags: three column writes from quoted values, "" clears, the update time stays', async () => {
  const id = await addUser({ user_name: 'flagged', password: 'x' });
  const before = row(`select updated_at from users where id = ${id}`).updated_at;
  const flags = () => row(`select is_admin, is_auth, is_delete from users where id = ${id}`);
  const cases = [
    [{ id: String(id), is_admin: 'true', is_auth: 'true', is_delete: 'true' }, '更新成功！', { is_admin: 1, is_auth: 1, is_delete: 1 }],
    [{ id: String(id), is_admin: '', is_auth: 'true', is_delete: 'false' }, '更新成功！', { is_admin: 0, is_auth: 1, is_delete: 0 }],
    [{ id: String(id) }, '更新成功！', { is_admin: 0, is_auth: 0, is_delete: 0 }],
    [{ id, is_admin: 'true' }, '更新失败！', { is_admin: 0, is_auth: 0, is_delete: 0 }], // bare number: ID 0
    [{ id: '0', is_admin: 'true' }, '更新失败！', { is_admin: 0, is_auth: 0, is_delete: 0 }],
    [{ id: String(id), is_admin: true }, '更新成功！', { is_admin: 0, is_auth: 0, is_delete: 0 }], // bare true reads as false
  ];
  for (const [body, msg, expected] of cases) {
    const r = await post('/api/user/update_user_by_id', body);
    assert.equal(r.code === 200 ? r.data : r.msg, msg, JSON.stringify(body));
    assert.deepEqual(flags(), expected, JSON.stringify(body));
  }
  assert.equal(row(`select updated_at from users where id = ${id}`).updated_at, before);
});

test('password reset: writes the configured password, the update time stays; ID 0 is "访问错误！"', async () => {
  const id = await addUser({ user_name: 'forgetful', password: 'old-pw' });
  const before = row(`select updated_at from users where id = ${id}`).updated_at;
  const cases = [
    [{ id }, -1, '访问错误！'],
    [{}, -1, '访问错误！'],
    ['not json', -1, '访问错误！'],
    [{ id: '99999' }, -1, '更新失败！'],
    [{ id: String(id) }, 200, ''],
  ];
  for (const [body, code, msg] of cases) {
    const r = await post('/api/user/reset_user_password', body);
    assert.deepEqual([r.code, r.msg], [code, msg], JSON.stringify(body));
  }
  assert.equal(row(`select password from users where id = ${id}`).password, 'reset-pw-1');
  assert.equal(row(`select updated_at from users where id = ${id}`).updated_at, before);
  await s.login('forgetful', 'reset-pw-1');
});

test('creating accounts: as given, duplicate names and unknown IDs fail and store nothing', async () => {
  const id = await addUser({ user_name: 'newbie', user_real_name: 'New Bie', user_mail: 'n@x', password: 'typed-pw' });
  assert.deepEqual(row(`select user_real_name, password, is_admin, is_auth, is_delete, user_nick_name from users where id = ${id}`),
    { user_real_name: 'New Bie', password: 'typed-pw', is_admin: 0, is_auth: 0, is_delete: 0, user_nick_name: '' });
  const count = () => row('select count(*) n from users').n;
  const before = count();
  for (const body of [{ ID: 0, user_name: 'newbie', password: 'other' }, { ID: 99999, user_name: 'ghost' }]) {
    const r = await post('/api/user/add_user', body);
    assert.deepEqual([r.code, r.msg], [-1, '更新失败！'], JSON.stringify(body));
  }
  assert.equal(count(), before);
});

test('changing an account writes only non-empty, non-zero, true fields', async () => {
  const id = await addUser({ user_name: 'changer', user_nick_name: 'nick', password: 'p1' });
  await post('/api/user/update_user_by_id', { id: String(id), is_admin: 'true', is_auth: 'false', is_delete: 'false' });
  const r = await post('/api/user/add_user', { ID: id, user_nick_name: '', user_mail: 'c@x', is_admin: false, is_auth: true, DeletedAt: '2024-01-01T00:00:00Z' });
  assert.equal(r.data, '更新成功！');
  assert.deepEqual(row(`select user_name, user_nick_name, user_mail, password, is_admin, is_auth, deleted_at from users where id = ${id}`),
    { user_name: 'changer', user_nick_name: 'nick', user_mail: 'c@x', password: 'p1', is_admin: 1, is_auth: 1, deleted_at: null });
});

test('names and passwords that would break the access files are refused, on insert and on update', async () => {
  const id = await addUser({ user_name: 'victim', password: 'safe' });
  const names = ['', 'a=b', 'a:b', 'a,b', '[x]', 'a#b', ' lead', 'trail ', 'tab\t', '@grp', '&al', '~neg', '$tok', '*', 'two\nlines', 'cr\rhere', 'nul\u0000here'];
  for (const name of names) {
    const r = await post('/api/user/add_user', { ID: 0, user_name: name, password: 'x' });
    assert.deepEqual([r.code, r.msg], [-1, '更新失败！'], `insert ${JSON.stringify(name)}`);
    if (name === '') continue; // an empty name on update means "keep the name"
    const u = await post('/api/user/add_user', { ID: id, user_name: name });
    assert.deepEqual([u.code, u.msg], [-1, '更新失败！'], `update ${JSON.stringify(name)}`);
  }
  for (const password of ['line\nbreak', 'cr\r', 'nul\u0000']) {
    for (const body of [{ ID: 0, user_name: 'pwtest', password }, { ID: id, password }]) {
      const r = await post('/api/user/add_user', body);
      assert.deepEqual([r.code, r.msg], [-1, '更新失败！'], JSON.stringify(body));
    }
  }
  assert.deepEqual(row(`select user_name, password from users where id = ${id}`), { user_name: 'victim', password: 'safe' });
  assert.equal(row("select count(*) n from users where user_name = 'pwtest' or user_name like '%=%'").n, 0);
  // Blanks and punctuation inside a name are fine.
  await addUser({ user_name: 'zhang san.li-4', password: 'p w=:#' });
});
