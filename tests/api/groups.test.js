// The group tree, group saves and group membership through HTTP.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

const STAMP = "'2024-01-01 00:00:00+00:00'";

/** A fresh server with a signed-in administrator and small request helpers. */
async function admin(opts = {}) {
  const s = await startServer(opts);
  const cookie = await s.login();
  const get = (p) => s.request(p, { cookie }).then((r) => r.json);
  const post = (p, body) => s.request(p, { cookie, body }).then((r) => r.json);
  const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');
  /** Adds a group through the API and returns its ID. */
  const group = async (py, pid = 0, extra = {}) => {
    const r = await post('/api/user/add_group', { ID: 0, group_pid: String(pid), group_name: `name-${py}`, group_py_name: py, ...extra });
    assert.equal(r.data, '更新成功！', JSON.stringify(r));
    return rows(`select id from "groups" where group_py_name = '${py}'`)[0].id;
  };
  const move = (id, pid) => post('/api/user/add_group', { ID: id, group_pid: String(pid) });
  return { s, cookie, get, post, rows, group, move };
}

/** A tree reduced to ids: [[id, [children...]], ...]. */
const shape = (nodes) => nodes.map((n) => [n.id, shape(n.children)]);

test('no groups: both tree reads answer [] and the paged one a total of 0', async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const page = await a.get('/api/user/list_tree_page_group?page=1&limit=10');
  assert.deepEqual([page.code, page.count, page.data], [0, 0, []]);
  const all = await a.get('/api/user/list_tree_group');
  assert.deepEqual([all.code, all.data], [200, []]);
});

test('tree: three levels, children in ascending ID order whatever the order of moves, orphans nowhere', async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const root = await a.group('root', 0, { group_avatar: 'icon.png', group_desc: 'd' });
  const c1 = await a.group('c1');
  const c2 = await a.group('c2');
  const g1 = await a.group('g1');
  const other = await a.group('other');
  // Attach in descending order: the tree must still list ascending IDs.
  for (const [id, pid] of [[g1, c2], [c2, root], [c1, root]]) assert.equal((await a.move(id, pid)).data, '更新成功！');
  await a.group('orphan', 999);

  const all = (await a.get('/api/user/list_tree_group')).data;
  assert.deepEqual(shape(all), [[root, [[c1, []], [c2, [[g1, []]]]]], [other, []]]);

  const node = all[0];
  assert.deepEqual(Object.keys(node), ['ID', 'CreatedAt', 'UpdatedAt', 'DeletedAt', 'group_pid', 'group_avatar', 'group_name', 'group_py_name', 'group_desc', 'children', 'isParent', 'parentId', 'id', 'name', 'icon']);
  assert.deepEqual([node.ID, node.group_name, node.group_avatar, node.group_pid], [0, '', '', '0']);
  assert.deepEqual([node.id, node.name, node.icon, node.parentId, node.group_py_name, node.group_desc, node.isParent], [root, 'name-root', 'icon.png', 0, 'root', 'd', true]);
  const leaf = node.children[0];
  assert.deepEqual([leaf.isParent, leaf.children, leaf.parentId], [false, [], root]);
  assert.equal(node.children[1].children[0].parentId, c2);

  const page = await a.get('/api/user/list_tree_page_group?page=1&limit=10');
  assert.equal(page.count, 2);
  assert.deepEqual(shape(page.data), shape(all));
  assert.doesNotMatch(JSON.stringify(all), /orphan/);
});

test('tree paging: 12 top-level groups, page 2 of 10 gives the last two with their subtrees', async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const tops = [];
  for (let i = 1; i <= 12; i++) tops.push(await a.group(`top${i}`));
  const sub = await a.group('sub', tops[11]);
  const subsub = await a.group('subsub', sub);
  const under10 = await a.group('under10', tops[10]);
  const full = [...tops.slice(0, 10).map((id) => [id, []]), [tops[10], [[under10, []]]], [tops[11], [[sub, [[subsub, []]]]]]];

  const cases = [
    // query, expected top-level slice of `full`
    ['?page=2&limit=10', full.slice(10)],
    ['?page=1&limit=10', full.slice(0, 10)],
    ['?page=0&limit=10', full.slice(0, 10)],
    ['?page=3&limit=10', []],
    ['?page=1', []],
    ['', []],
    ['?page=2&limit=-1', full],
    ['?page=4&limit=3', full.slice(9)],
  ];
  for (const [query, expected] of cases) {
    const r = await a.get('/api/user/list_tree_page_group' + query);
    assert.deepEqual([r.code, r.count, shape(r.data)], [0, 12, expected], query);
  }
  assert.deepEqual(shape((await a.get('/api/user/list_tree_group')).data), full);
});

test('a save that would make a group its own ancestor is refused; a stored cycle does not hang the reads', { timeout: 20000 }, async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const top = await a.group('top');
  const mid = await a.group('mid', top);
  const low = await a.group('low', mid);
  const side = await a.group('side');
  const parentOf = (id) => a.rows(`select group_pid from "groups" where id = ${id}`)[0].group_pid;

  const cases = [
    [top, top, '更新失败！', 0],
    [top, low, '更新失败！', 0],
    [top, mid, '更新失败！', 0],
    [mid, low, '更新失败！', top],
    [side, low, '更新成功！', low],
    [low, side, '更新失败！', mid], // side now hangs below low
    [mid, 0, '更新成功！', top], // "0" keeps the parent
    [mid, 999, '更新成功！', 999], // a parent that does not exist is allowed; mid leaves the tree
  ];
  for (const [id, pid, msg, expectedParent] of cases) {
    const r = await a.move(id, pid);
    assert.equal(r.code === 200 ? r.data : r.msg, msg, `${id} under ${pid}`);
    assert.equal(parentOf(id), expectedParent, `${id} under ${pid}`);
  }
  assert.deepEqual(shape((await a.get('/api/user/list_tree_group')).data), [[top, []]]);

  // Cycles written straight into the database, one of them reaching back through the top.
  const p = await a.group('p');
  const q = await a.group('q', p);
  sqlite(a.s.dir, `update "groups" set group_pid = ${q} where id = ${p}`);
  sqlite(a.s.dir, `insert into "groups" (id, created_at, updated_at, group_pid, group_py_name) values (0, ${STAMP}, ${STAMP}, 0, 'zero')`);
  const all = await a.get('/api/user/list_tree_group');
  assert.equal(all.code, 200);
  const ids = JSON.stringify(all.data).match(/"id":\d+/g);
  assert.equal(ids.length, new Set(ids).size, 'no group twice');
  assert.doesNotMatch(JSON.stringify(all.data), /"name-p"|"name-q"/);
  // The save check walks up through the stored cycle and stops.
  assert.equal((await a.move(side, p)).data, '更新成功！');
  assert.equal((await a.move(p, side)).msg, '更新失败！'); // side now hangs below p
});

test('chains of 16,000 and 100,000 nested groups: tree reads, the group page and the cycle check answer, also after a restart', { timeout: 180000 }, async (t) => {
  const deepest = (nodes) => {
    let levels = 0;
    let node = { children: nodes };
    while (node.children.length) { node = node.children[0]; levels++; }
    return [levels, node.id, node.isParent, node.name];
  };
  for (const depth of [16000, 100000]) {
    let a = await admin();
    t.after(() => a.s.stop());
    // Group i hangs under group i - 1; group 1 is the only top-level group.
    sqlite(a.s.dir, `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${depth})
      INSERT INTO "groups" (id, created_at, updated_at, group_pid, group_name, group_py_name)
      SELECT i, ${STAMP}, ${STAMP}, i - 1, 'level ' || i, 'chain' || i FROM n`);
    const reads = async (when) => {
      const all = await a.get('/api/user/list_tree_group');
      assert.deepEqual(deepest(all.data), [depth, depth, false, `level ${depth}`], `${depth} ${when}: list_tree_group`);
      const page = await a.get('/api/user/list_tree_page_group?page=1&limit=10');
      assert.equal(page.count, 1);
      assert.deepEqual(deepest(page.data), [depth, depth, false, `level ${depth}`], `${depth} ${when}: paged`);
      assert.equal(page.data[0].children[0].isParent, true);
      const html = await a.s.request('/user/manager_group', { cookie: a.cookie });
      assert.equal(html.status, 200, `${depth} ${when}: group page`);
    };
    await reads('first start');
    // Hanging the top under the deepest group walks up the whole chain and is refused.
    assert.equal((await a.move(1, depth)).msg, '更新失败！');
    await a.s.stop();
    a = await admin({ dir: a.s.dir });
    await reads('after a restart');
  }
});

test('group saves: duplicate and unsafe short names fail, edits keep empty fields, one group by id', async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const id = await a.group('devs', 0, { group_desc: 'developers' });
  const count = () => a.rows('select count(*) n from "groups"')[0].n;
  const before = count();
  const refused = ['devs', 'a=b', 'a:b', 'a,b', '[x]', 'x#', ' lead', 'trail ', '@g', '&g', '~g', '$g', '*', 'a\nb', 'a\rb', 'a\u0000b'];
  for (const py of refused) {
    const r = await a.post('/api/user/add_group', { ID: 0, group_pid: '0', group_name: 'x', group_py_name: py });
    assert.deepEqual([r.code, r.msg, r.data], [-1, '更新失败！', ''], `insert ${JSON.stringify(py)}`);
    if (py === 'devs') continue;
    const u = await a.post('/api/user/add_group', { ID: id, group_py_name: py });
    assert.deepEqual([u.code, u.msg], [-1, '更新失败！'], `update ${JSON.stringify(py)}`);
  }
  assert.equal(count(), before);
  assert.equal((await a.post('/api/user/add_group', { ID: 9999, group_name: 'ghost' })).msg, '更新失败！');

  assert.equal((await a.post('/api/user/add_group', { ID: id, group_pid: '0', group_name: 'Developers', group_py_name: '', group_desc: '' })).data, '更新成功！');
  const found = await a.get(`/api/user/find_group_by_id?id=${id}`);
  assert.equal(found.code, 200);
  assert.deepEqual([found.data.ID, found.data.group_name, found.data.group_py_name, found.data.group_desc, found.data.group_pid], [id, 'Developers', 'devs', 'developers', '0']);
  for (const [query, msg] of [['', '参数传递错误'], ['?id=-1', '参数传递错误'], ['?id=abc', '数据获取错误'], ['?id=9999', '数据获取错误']]) {
    const r = await a.get('/api/user/find_group_by_id' + query);
    assert.deepEqual([r.code, r.msg], [-1, msg], query);
  }
});

test('membership: member rows carry the membership ID, so a removal ends exactly that membership', async (t) => {
  const a = await admin();
  t.after(() => a.s.stop());
  const g1 = await a.group('g1');
  const g2 = await a.group('g2');
  assert.equal((await a.post('/api/user/add_user', { ID: 0, user_name: 'bob', user_mail: 'b@x', password: 'bob-secret' })).data, '更新成功！');
  const bob = a.rows("select id from users where user_name = 'bob'")[0].id;
  const members = async (g) => (await a.get(`/api/user/list_group_users?id=${g}`)).data;

  // Empty group: data null.
  const empty = await a.get(`/api/user/list_group_users?id=${g1}`);
  assert.deepEqual([empty.code, empty.data], [200, null]);

  for (const [user, group] of [[bob, g1], [bob, g2], [1, g1], [bob, g1]]) {
    const r = await a.post('/api/user/group_add_user', { user_id: String(user), group_id: String(group) });
    assert.equal(r.data, '添加成功！');
  }
  const memberships = a.rows(`select id, user_id, group_id from user_groups order by id`);
  const inG1 = await members(g1);
  assert.deepEqual(inG1.map((m) => [m.ID, m.user_name]), memberships.filter((m) => m.group_id === g1).map((m) => [m.id, m.user_id === bob ? 'bob' : 'admin']));
  assert.deepEqual(Object.keys(inG1[0]), ['ID', 'user_name', 'user_nick_name', 'user_real_name', 'user_mail', 'is_admin', 'is_auth', 'is_delete']);
  assert.deepEqual(inG1[0], { ID: memberships[0].id, user_name: 'bob', user_nick_name: '', user_real_name: '', user_mail: 'b@x', is_admin: '否', is_auth: '否', is_delete: '否' });
  assert.doesNotMatch(JSON.stringify(inG1), /bob-secret/);

  // Remove bob's first membership of g1 the way the page does: by the row's "ID".
  const first = inG1[0].ID;
  const removals = [
    [{ id: first }, 200, '删除成功！'],
    [{ id: first }, -1, '删除错误！'],
    [{ id: String(memberships[1].id) }, -1, '删除错误！'], // a string deletes nothing
    [{}, -1, '参数传递错误'],
    ['not json', -1, '参数传递错误'],
    [{ id: 9999 }, -1, '删除错误！'],
  ];
  for (const [body, code, text] of removals) {
    const r = await a.post('/api/user/del_group_user', body);
    assert.deepEqual([r.code, r.code === 200 ? r.data : r.msg], [code, text], JSON.stringify(body));
  }
  assert.deepEqual((await members(g1)).map((m) => m.user_name), ['admin', 'bob']);
  assert.deepEqual((await members(g2)).map((m) => m.user_name), ['bob']);
  assert.notEqual(a.rows(`select deleted_at from user_groups where id = ${first}`)[0].deleted_at, null);

  // Member list parameters; a failed insert (a taken row ID) answers "添加失败!".
  for (const [query, msg] of [['', '参数传递错误'], ['?id=-1', '参数传递错误']]) {
    assert.equal((await a.get('/api/user/list_group_users' + query)).msg, msg, query);
  }
  assert.equal((await a.get('/api/user/list_group_users?id=abc')).data, null);
  const dup = await a.post('/api/user/group_add_user', { ID: memberships[1].id, user_id: String(bob), group_id: String(g1) });
  assert.deepEqual([dup.code, dup.msg], [-1, '添加失败!']);
  // A membership without a user or a group is refused and stores nothing: a bare number is
  // not read (user 0), and the page's "no user chosen" sends "".
  const before = a.rows('select count(*) as n from user_groups')[0].n;
  for (const body of [{ user_id: bob, group_id: String(g2) }, { user_id: '', group_id: String(g2) }, { user_id: String(bob), group_id: '' }]) {
    const r = await a.post('/api/user/group_add_user', body);
    assert.deepEqual([r.code, r.msg], [-1, '添加失败!'], JSON.stringify(body));
  }
  assert.equal(a.rows('select count(*) as n from user_groups')[0].n, before);
  assert.deepEqual((await members(g2)).map((m) => m.user_name), ['bob']);
});
