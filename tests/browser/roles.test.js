// Roles and role assignments in a real browser: roles created and edited through the
// dialogs, assignments made, edited and removed, and the role list's two buttons that list
// who holds a role. Markup typed into the forms must come back as text in the tables, the
// selects and the dialog titles.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../support/server');
const {
  HOSTILE, HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, message, eventually,
  columnTexts, dialog, choose, openFromMenu: openMenuPage, rowOf,
} = require('./support');

let s;
let browser;
let cookie;
let admin;
test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  cookie = await s.login();
  admin = await openContext(browser, s, cookie);
  // Accounts 2 and 3, groups 1 and 2.
  for (const user_name of [HOSTILE_NAME, 'bob']) {
    await api('/api/user/add_user', { user_name, user_real_name: 'r', user_mail: 'm', password: 'pw' });
  }
  for (const [group_name, group_py_name] of [[HOSTILE, 'team'], ['Ops team', 'ops_team']]) {
    await api('/api/user/add_group', { ID: 0, group_name, group_py_name, group_pid: '0' });
  }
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

const openFromMenu = (page, href) => openMenuPage(page, s, href);

const submitIn = (dlg) => message(dlg.body, () => dlg.body.locator('button:has-text("立即提交")').click());

test('roles are created and edited through the dialogs', async () => {
  const { page, errors } = admin;
  const frame = await openFromMenu(page, '/user/manager_role');
  await frame.locator('button:has-text("新建角色")').click();
  const add = await dialog(frame, '添加角色');
  assert.equal(await submitIn(add), '请填写角色名称');
  for (const [role_name, role_py_name, role_desc] of [[HOSTILE, 'dev', HOSTILE], ['Ops', 'ops', '']]) {
    await add.body.locator('[name=role_name]').fill(role_name);
    await add.body.locator('[name=role_py_name]').fill(role_py_name);
    await add.body.locator('[name=role_desc]').fill(role_desc);
    assert.equal(await submitIn(add), '添加成功，可继续添加！');
  }
  assert.equal(await submitIn(add), '添加失败！'); // the short name "ops" exists
  await add.close();
  await eventually(() => columnTexts(frame, 'role_name'), [HOSTILE, 'Ops']);
  assert.deepEqual(await columnTexts(frame, 'role_desc'), [HOSTILE, '']);

  await rowOf(frame, 'role_py_name', 'ops').locator('[lay-event="edit"]').click();
  const edit = await dialog(frame, '编辑角色 - id:2');
  assert.equal(edit.title, '编辑角色 - id:2 - name: Ops');
  await eventually(() => edit.body.locator('[name=role_py_name]').inputValue(), 'ops');
  await edit.body.locator('[name=role_desc]').fill('operations');
  assert.equal(await submitIn(edit), '修改成功！');
  await edit.close();
  await eventually(() => columnTexts(frame, 'role_desc'), [HOSTILE, 'operations']);

  await rowOf(frame, 'role_py_name', 'dev').locator('[lay-event="edit"]').click();
  const hostile = await dialog(frame, '编辑角色 - id:1');
  assert.equal(hostile.title, `编辑角色 - id:1 - name: ${HOSTILE}`);
  await eventually(() => hostile.body.locator('[name=role_name]').inputValue(), HOSTILE);
  await hostile.close();
  await assertNoInjection(page);
  assertNoErrors(errors);
});

test('assignments are made, edited and removed; their lists show names as text', async () => {
  const { page, errors } = admin;
  const frame = await openFromMenu(page, '/user/manager_user_group_role');
  const add = async (role, user, group) => {
    await frame.locator('button:has-text("新建")').click();
    const dlg = await dialog(frame, '添加角色权限');
    assert.deepEqual(await dlg.body.locator('select[name=role_id] option').allTextContents(),
      ['请选择或搜索', `${HOSTILE} - dev`, 'Ops - ops']);
    assert.deepEqual(await dlg.body.locator('select[name=user_id] option').allTextContents(),
      ['请选择或搜索', 'admin', HOSTILE_NAME, 'bob']);
    assert.deepEqual(await dlg.body.locator('select[name=group_id] option').allTextContents(),
      ['请选择或搜索', HOSTILE, 'Ops team']);
    if (role) await choose(dlg.body, 'role_id', role);
    if (user) await choose(dlg.body, 'user_id', user);
    if (group) await choose(dlg.body, 'group_id', group);
    assert.equal(await submitIn(dlg), '添加成功，可继续添加！');
    await dlg.close();
  };
  await add(`${HOSTILE} - dev`, HOSTILE_NAME, HOSTILE);
  await add(`${HOSTILE} - dev`, 'bob', null);
  await add('Ops - ops', null, 'Ops team');
  await add(`${HOSTILE} - dev`, 'bob', 'Ops team');
  const table = async () => {
    const cols = await Promise.all(['role_name', 'role_py_name', 'user_name', 'group_name'].map((f) => columnTexts(frame, f)));
    return cols[0].map((_, i) => cols.map((c) => c[i]));
  };
  await eventually(table, [
    [HOSTILE, 'dev', HOSTILE_NAME, HOSTILE],
    [HOSTILE, 'dev', 'bob', ''],
    ['Ops', 'ops', '', 'Ops team'],
    [HOSTILE, 'dev', 'bob', 'Ops team'],
  ]);

  // Editing picks the stored choices and changes what is chosen anew.
  await rowOf(frame, 'group_name', HOSTILE).locator('[lay-event="edit"]').click();
  const edit = await dialog(frame, '编辑角色权限 - id:1');
  assert.equal(edit.title, `编辑角色权限 - id:1 - name: ${HOSTILE}`);
  for (const [name, value] of [['role_id', '1'], ['user_id', '2'], ['group_id', '1']]) {
    await eventually(() => edit.body.locator(`select[name=${name}]`).inputValue(), value);
  }
  await choose(edit.body, 'role_id', 'Ops - ops');
  assert.equal(await submitIn(edit), '修改成功！');
  await edit.close();
  await eventually(async () => (await table())[0], ['Ops', 'ops', HOSTILE_NAME, HOSTILE]);
  await assertNoInjection(page);

  // "移除" ends that assignment at once.
  await rowOf(frame, 'group_name', 'Ops team').first().locator('[lay-event="remove"]').click();
  await eventually(async () => (await table()).length, 3);
  assert.deepEqual((await api('/api/user/list_role_group_user_page?page=1&limit=10')).map((r) => r.ID), [1, 2, 4]);
  await page.screenshot({ path: '/tmp/tarn-assignments.png' });
  assertNoErrors(errors);
});

test('the role list\'s two extra buttons list the users and the groups that hold the role', async () => {
  const { page, errors } = admin;
  const frame = await openFromMenu(page, '/user/manager_role');
  const holders = async (py, event) => {
    await rowOf(frame, 'role_py_name', py).locator(`[lay-event="${event}"]`).click();
    const layer = frame.locator('.layui-layer-page').last();
    await layer.waitFor();
    const result = {
      title: (await layer.locator('.layui-layer-title').textContent()),
      heading: (await layer.locator('th').allTextContents()),
      names: await layer.locator('tbody td').allTextContents(),
    };
    await layer.locator('.layui-layer-close').click();
    await layer.waitFor({ state: 'detached' });
    return result;
  };
  // dev: bob (twice, shown once); ops: the user with markup, now that assignment 1 moved there.
  assert.deepEqual(await holders('dev', 'holder-users'), { title: `拥有该角色的用户 - ${HOSTILE}`, heading: ['用户名'], names: ['bob'] });
  assert.deepEqual(await holders('dev', 'holder-groups'), { title: `拥有该角色组 - ${HOSTILE}`, heading: ['组名'], names: ['Ops team'] });
  assert.deepEqual(await holders('ops', 'holder-users'), { title: '拥有该角色的用户 - Ops', heading: ['用户名'], names: [HOSTILE_NAME] });
  assert.deepEqual(await holders('ops', 'holder-groups'), { title: '拥有该角色组 - Ops', heading: ['组名'], names: [HOSTILE] });
  await api('/api/user/add_role', { ID: 0, role_name: 'Nobody', role_py_name: 'none' });
  await openFromMenu(page, '/user/manager_role');
  await rowOf(frame, 'role_py_name', 'none').waitFor();
  assert.deepEqual(await holders('none', 'holder-groups'), { title: '拥有该角色组 - Nobody', heading: ['组名'], names: ['无'] });
  await assertNoInjection(page);
  assertNoErrors(errors);
});
