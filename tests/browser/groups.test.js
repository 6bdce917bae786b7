// The group tree and group membership pages in a real browser: a three-level tree built
// through the dialogs, an edit that keeps the parent, and members added and removed.
// Markup typed into the forms must come back as text in the tree, the breadcrumb, the
// tables, the selects and the dialog titles.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../support/server');
const {
  HOSTILE, HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, message, eventually,
  columnTexts, dialog, choose,
} = require('./support');

let s;
let browser;
let cookie;
let admin;
test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  cookie = await s.login();
  admin = await openContext(browser, s, cookie);
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
});

async function api(path, body) {
  const r = await s.request(path, { cookie, body });
  assert.ok(r.json && (r.json.code === 200 || r.json.code === 0), `${path}: ${r.text}`);
  return r.json.data;
}

/** The group tree as nested [name, parent ID, [children]] read from the tree operation. */
async function storedTree() {
  const shape = (nodes) => (nodes || []).map((n) => [n.name, n.parentId, shape(n.children)]);
  return shape(await api('/api/user/list_tree_group'));
}

async function openFromMenu(page, href) {
  await page.goto(s.url + '/');
  await page.click(`.layui-side a[href="${href}"]`);
  return page.frameLocator('#content-frame');
}

/** The tree table's row (a locator) whose name cell reads exactly `name`. */
function treeRow(frame, name) {
  return frame.locator('.layui-table-main tr').filter({
    has: frame.locator('td[data-field="name"]').getByText(name, { exact: true }),
  });
}

/** Expands the whole tree until the row of `name` shows (a closed dialog reloads the tree). */
async function expandTo(frame, name) {
  await eventually(async () => {
    await frame.locator('button:has-text("展开全部")').click();
    return treeRow(frame, name).isVisible();
  }, true);
}

/** Fills and submits the group form of dialog `dlg`; resolves the message shown. */
async function submitGroup(dlg, fields) {
  for (const [name, value] of Object.entries(fields)) {
    await dlg.body.locator(`[name=${name}]`).fill(value);
  }
  return message(dlg.body, () => dlg.body.locator('button:has-text("立即提交")').click());
}

test('a three-level group tree is built through the dialogs, shown as text, expanded and collapsed', async () => {
  const { page, errors } = admin;
  const frame = await openFromMenu(page, '/user/manager_group');
  await frame.locator('.layui-table-header th:has-text("用户组名称(拼音)")').first().waitFor();

  await frame.locator('button:has-text("新建根组")').click();
  let dlg = await dialog(frame, '新建根组');
  assert.equal(await message(dlg.body, () => dlg.body.locator('button:has-text("立即提交")').click()), '请填写用户组名称');
  assert.equal(await submitGroup(dlg, { group_name: HOSTILE, group_py_name: 'root', group_desc: HOSTILE }), '添加成功，可继续添加！');
  // The form keeps its values, so a second submission meets the unique short name.
  assert.equal(await submitGroup(dlg, {}), '添加失败！');
  await dlg.close();
  await treeRow(frame, HOSTILE).waitFor();

  await treeRow(frame, HOSTILE).locator('[lay-event="add-child"]').click();
  dlg = await dialog(frame, '新建组:');
  assert.equal(dlg.title, `新建组:${HOSTILE}`);
  assert.equal(await submitGroup(dlg, { group_name: 'Child', group_py_name: 'child' }), '添加成功，可继续添加！');
  await dlg.close();

  await expandTo(frame, 'Child');
  await treeRow(frame, 'Child').locator('[lay-event="add-child"]').click();
  dlg = await dialog(frame, '新建组:Child');
  assert.equal(await submitGroup(dlg, { group_name: 'Grandchild', group_py_name: 'grand' }), '添加成功，可继续添加！');
  await dlg.close();

  assert.deepEqual(await storedTree(), [[HOSTILE, 0, [['Child', 1, [['Grandchild', 2, []]]]]]]);
  const visibleNames = () => frame.locator('.layui-table-main tr:visible td[data-field="name"]').allInnerTexts()
    .then((t) => t.map((x) => x.trim()));
  await expandTo(frame, 'Grandchild');
  assert.deepEqual(await visibleNames(), [HOSTILE, 'Child', 'Grandchild']);
  await frame.locator('button:has-text("收缩全部")').click();
  await eventually(visibleNames, [HOSTILE]);
  await assertNoInjection(page);
  assertNoErrors(errors);
});

test('editing a group fills the form and keeps its parent', async () => {
  const { page, errors } = admin;
  const frame = await openFromMenu(page, '/user/manager_group');
  await expandTo(frame, 'Child');
  await treeRow(frame, 'Child').locator('[lay-event="edit"]').click();
  const dlg = await dialog(frame, '编辑组:Child');
  await eventually(() => dlg.body.locator('[name=group_py_name]').inputValue(), 'child');
  assert.equal(await dlg.body.locator('[name=group_name]').inputValue(), 'Child');
  assert.equal(await submitGroup(dlg, { group_name: 'Child 2', group_desc: 'second level' }), '修改成功！');
  await dlg.close();
  await expandTo(frame, 'Child 2');
  assert.deepEqual(await storedTree(), [[HOSTILE, 0, [['Child 2', 1, [['Grandchild', 2, []]]]]]]);
  await page.screenshot({ path: '/tmp/tarn-groups.png' });
  assertNoErrors(errors);
});

test('members are added through the dialog and "移除" ends exactly the membership of its row', async () => {
  const { page, errors } = admin;
  for (const user_name of ['ann', 'bob', HOSTILE_NAME]) {
    await api('/api/user/add_user', { user_name, user_real_name: HOSTILE, user_mail: 'm@x', password: 'pw' });
  }
  const frame = await openFromMenu(page, '/user/manager_group_user');
  const tree = frame.locator('#group-tree');
  await tree.locator('.layui-tree-txt').first().waitFor();
  assert.deepEqual(await tree.locator('.layui-tree-txt').allTextContents(), [HOSTILE, 'Child 2', 'Grandchild']);

  // Nothing chosen yet: the toolbar button only asks for a group.
  assert.equal(await message(frame, () => frame.locator('button:has-text("添加用户")').click()), '请先选择用户组！');
  assert.equal(await frame.locator('.layui-layer-iframe').count(), 0);

  const members = () => columnTexts(frame, 'user_name');
  const addMembers = async (groupId, names) => {
    await frame.locator('button:has-text("添加用户")').click();
    const dlg = await dialog(frame, `添加用户 - id:${groupId}`);
    assert.equal(dlg.title, `添加用户 - id:${groupId}`);
    await eventually(() => dlg.body.locator('select[name=user_id] option').allTextContents(),
      ['请选择或搜索', 'admin', 'ann', 'bob', HOSTILE_NAME]);
    for (const name of names) {
      await choose(dlg.body, 'user_id', name);
      assert.equal(await message(dlg.body, () => dlg.body.locator('button:has-text("立即提交")').click()), '添加成功，可继续添加！');
    }
    await dlg.close();
  };

  // The child group (second level, reached through the node's icon) gets ann.
  await tree.locator('.layui-tree-set').first().locator('.layui-tree-iconClick').first().click();
  await tree.locator('.layui-tree-txt', { hasText: 'Child 2' }).click();
  await eventually(() => frame.locator('#current-group-name').textContent(), 'Child 2');
  await addMembers(2, ['ann']);
  await eventually(members, ['ann']);

  // The root gets ann twice, bob and the user with markup in its name.
  await tree.locator('.layui-tree-txt').getByText(HOSTILE, { exact: true }).click();
  await eventually(() => frame.locator('#current-group-name').textContent(), HOSTILE);
  await eventually(members, []);
  await addMembers(1, ['ann', 'bob', HOSTILE_NAME, 'ann']);
  await eventually(members, ['ann', 'bob', HOSTILE_NAME, 'ann']);
  assert.deepEqual(await columnTexts(frame, 'user_real_name'), [HOSTILE, HOSTILE, HOSTILE, HOSTILE]);
  await assertNoInjection(page);

  const before = await api('/api/user/list_group_users?id=1');
  const removed = before[0].ID;
  await frame.locator('.layui-table-main tr').first().locator('[lay-event="remove"]').click();
  await eventually(members, ['bob', HOSTILE_NAME, 'ann']);
  assert.deepEqual((await api('/api/user/list_group_users?id=1')).map((m) => m.ID), before.slice(1).map((m) => m.ID));
  assert.ok(!before.slice(1).some((m) => m.ID === removed));
  // ann's other membership of the root and her membership of the child group stay.
  assert.deepEqual((await api('/api/user/list_group_users?id=2')).map((m) => m.user_name), ['ann']);
  await page.screenshot({ path: '/tmp/tarn-members.png' });
  assertNoErrors(errors);
});
