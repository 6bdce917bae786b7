// Roles and role assignments through HTTP.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

let s;
let cookie;
const get = (p) => s.request(p, { cookie }).then((r) => r.json);
const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');
const outcome = (r) => [r.code, r.code === 200 ? r.data : r.msg];

test.before(async () => {
  s = await startServer();
  cookie = await s.login();
});
test.after(async () => { await s.stop(); });

async function saveRole(fields) {
  assert.deepEqual(outcome(await post('/api/user/add_role', { ID: 0, ...fields })), [200, '更新成功！']);
  return rows(`select id from roles where role_py_name = '${fields.role_py_name}'`)[0].id;
}

async function saveGroup(py) {
  assert.equal((await post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: `name-${py}`, group_py_name: py })).data, '更新成功！');
  return rows(`select id from "groups" where group_py_name = '${py}'`)[0].id;
}

/** Inserts an assignment through the API and returns its ID. */
async function assign(fields) {
  assert.deepEqual(outcome(await post('/api/user/add_user_group_role', { ID: 0, ...fields })), [200, '更新成功！']);
  return rows('select max(id) id from role_group_users')[0].id;
}

test('one role or assignment by id: parameter checks', async () => {
  for (const route of ['find_role_by_id', 'find_user_group_role_by_id']) {
    for (const [query, msg] of [['', '参数传递错误'], ['?id=-1', '参数传递错误'], ['?id=abc', '数据获取错误'], ['?id=0', '数据获取错误'], ['?id=9999', '数据获取错误']]) {
      const r = await get(`/api/user/${route}${query}`);
      assert.deepEqual([r.code, r.msg, r.data], [-1, msg, ''], route + query);
    }
  }
});

test('roles: saving, duplicate short names, edits that keep empty fields, and the paged list', async () => {
  const dev = await saveRole({ role_name: 'Developer', role_py_name: 'dev', role_desc: 'writes code' });
  const ops = await saveRole({ role_name: 'Operator', role_py_name: 'ops', role_desc: '' });
  const qa = await saveRole({ role_name: 'Tester', role_py_name: 'qa' });

  const count = () => rows('select count(*) n from roles')[0].n;
  assert.deepEqual(outcome(await post('/api/user/add_role', { ID: 0, role_name: 'Other', role_py_name: 'dev' })), [-1, '更新失败！']);
  assert.deepEqual(outcome(await post('/api/user/add_role', { ID: 9999, role_name: 'Ghost' })), [-1, '更新失败！']);
  assert.equal(count(), 3);

  assert.deepEqual(outcome(await post('/api/user/add_role', { ID: dev, role_name: 'Developers', role_py_name: '', role_desc: '' })), [200, '更新成功！']);
  const found = await get(`/api/user/find_role_by_id?id=${dev}`);
  assert.equal(found.code, 200);
  assert.deepEqual(Object.keys(found.data), ['ID', 'CreatedAt', 'UpdatedAt', 'DeletedAt', 'role_name', 'role_py_name', 'role_desc']);
  assert.deepEqual([found.data.ID, found.data.role_name, found.data.role_py_name, found.data.role_desc], [dev, 'Developers', 'dev', 'writes code']);

  const ids = [dev, ops, qa];
  const cases = [
    // query, expected IDs
    ['', []],
    ['?page=1', []],
    ['?page=1&limit=2', ids.slice(0, 2)],
    ['?page=0&limit=2', ids.slice(0, 2)],
    ['?page=2&limit=2', ids.slice(2)],
    ['?page=5&limit=2', []],
    ['?page=1&limit=-1', ids],
  ];
  for (const [query, expected] of cases) {
    const r = await get('/api/user/list_role_page' + query);
    assert.deepEqual([r.code, r.count, r.msg, r.data.map((x) => x.ID)], [0, 3, '', expected], query);
  }
  const listed = (await get('/api/user/list_role_page?page=1&limit=1')).data[0];
  assert.deepEqual(listed, found.data);
});

test('assignments: quoted IDs, updates that keep zeros, and the left-joined list', async () => {
  const role = await saveRole({ role_name: 'Reader', role_py_name: 'reader' });
  const group = await saveGroup('readers');
  assert.equal((await post('/api/user/add_user', { ID: 0, user_name: 'carol', password: 'x' })).data, '更新成功！');
  const carol = rows("select id from users where user_name = 'carol'")[0].id;

  const full = await assign({ role_id: String(role), user_id: String(carol), group_id: String(group) });
  const noUser = await assign({ role_id: String(role), user_id: '', group_id: String(group) });
  const bare = await assign({ role_id: String(role), user_id: carol, group_id: '9999' }); // bare number: user 0
  const dangling = await assign({ role_id: '8888', user_id: '7777', group_id: '0' });
  assert.deepEqual(rows(`select user_id, group_id from role_group_users where id in (${noUser}, ${bare}) order by id`), [{ user_id: 0, group_id: group }, { user_id: 0, group_id: 9999 }]);

  const one = await get(`/api/user/find_user_group_role_by_id?id=${full}`);
  assert.equal(one.code, 200);
  assert.deepEqual([one.data.ID, one.data.role_id, one.data.user_id, one.data.group_id], [full, String(role), String(carol), String(group)]);

  // Updates write only non-zero IDs.
  assert.deepEqual(outcome(await post('/api/user/add_user_group_role', { ID: noUser, user_id: String(carol), group_id: '0' })), [200, '更新成功！']);
  assert.deepEqual(rows(`select user_id, group_id, role_id from role_group_users where id = ${noUser}`)[0], { user_id: carol, group_id: group, role_id: role });
  assert.deepEqual(outcome(await post('/api/user/add_user_group_role', { ID: 9999, user_id: '1' })), [-1, '更新失败！']);

  // Names follow the joined rows as they are now; missing rows give empty names, and a
  // soft-deleted role still gives its name.
  await post('/api/user/add_group', { ID: group, group_name: 'Renamed readers' });
  sqlite(s.dir, `update roles set deleted_at = '2024-01-01 00:00:00+00:00' where id = ${role}`);
  const list = await get('/api/user/list_role_group_user_page?page=1&limit=-1');
  assert.equal(list.code, 0);
  const byId = Object.fromEntries(list.data.map((r) => [r.ID, r]));
  assert.deepEqual(Object.keys(byId[full]), ['ID', 'role_name', 'role_py_name', 'group_name', 'user_name', 'CreatedAt', 'UpdatedAt']);
  const names = (id) => [byId[id].user_name, byId[id].group_name, byId[id].role_name, byId[id].role_py_name];
  assert.deepEqual(names(full), ['carol', 'Renamed readers', 'Reader', 'reader']);
  assert.deepEqual(names(noUser), ['carol', 'Renamed readers', 'Reader', 'reader']);
  assert.deepEqual(names(bare), ['', '', 'Reader', 'reader']);
  assert.deepEqual(names(dangling), ['', '', '', '']);
  assert.equal(list.count, list.data.length);
});

test('assignment list paging and removal', async () => {
  const before = (await get('/api/user/list_role_group_user_page?page=1&limit=-1'));
  const ids = [];
  for (let i = 0; i < 3; i++) ids.push(await assign({ role_id: '1', user_id: '1', group_id: '1' }));
  const all = [...before.data.map((r) => r.ID), ...ids];
  const total = before.count + 3;
  const cases = [
    ['', []],
    ['?page=1&limit=0', []],
    ['?page=1&limit=2', all.slice(0, 2)],
    ['?page=0&limit=2', all.slice(0, 2)],
    ['?page=-1&limit=2', all.slice(0, 2)],
    ['?page=2&limit=2', all.slice(2, 4)],
    ['?page=999&limit=2', []],
    ['?page=3&limit=-1', all],
  ];
  for (const [query, expected] of cases) {
    const r = await get('/api/user/list_role_group_user_page' + query);
    assert.deepEqual([r.code, r.count, r.data.map((x) => x.ID)], [0, total, expected], query);
  }

  const removals = [
    [{ id: ids[0] }, 200, '删除成功！'],
    [{ id: ids[0] }, -1, '删除错误！'],
    [{ id: String(ids[1]) }, -1, '删除错误！'],
    [{}, -1, '参数传递错误'],
    [{ id: 99999 }, -1, '删除错误！'],
  ];
  for (const [body, code, text] of removals) {
    assert.deepEqual(outcome(await post('/api/user/del_user_group_role', body)), [code, text], JSON.stringify(body));
  }
  const after = await get('/api/user/list_role_group_user_page?page=1&limit=-1');
  assert.equal(after.count, total - 1);
  assert.deepEqual(after.data.map((r) => r.ID), all.filter((id) => id !== ids[0]));
  assert.equal((await get(`/api/user/find_user_group_role_by_id?id=${ids[0]}`)).msg, '数据获取错误');
});
