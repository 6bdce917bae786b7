// The insight pages in a real browser: the preview on a rule page (added lines green,
// removed ones red, names as text) and the sync from it, the state of the files in the root
// list, the sync history and its diff, and effective access per account and per path.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');
const {
  HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, message, eventually, columnTexts, dialog,
  choose, openFromMenu, rowOf, confirmed,
} = require('./support');

let s;
let browser;
let root;
let cookie;
let admin;
const ids = {};

async function api(pathname, body) {
  const r = await s.request(pathname, { cookie, body });
  assert.ok(r.json && r.json.code === 200, `${pathname}: ${r.text}`);
  return r.json.data;
}

test.before(async () => {
  root = makeSvnRoot();
  [s, browser] = await Promise.all([startServer(), launch()]);
  cookie = await s.login();
  admin = await openContext(browser, s, cookie);
  for (const name of ['alice', HOSTILE_NAME]) await api('/api/user/add_user', { user_name: name, password: 'pw' });
  for (const user of await api('/api/user/list_all_users')) ids[user.user_name] = String(user.ID);
  await api('/api/repos/add_repos', { repo_name: 'main', repo_svn_addr: 'svn://127.0.0.1/x', repo_linux_dir: root.dir, repo_conf_dir: root.conf });
  await api('/api/repos/add_repos_ptoject', { repo_id: '1', proj_name: 'web', proj_desc: 'd' });
  await api('/api/repos/add_repo_acl', { repo_id: '1', user_id: ids.alice, role_id: '', acl_name: 'r' });
  await api('/api/repos/add_project_acl', { proj_id: '1', proj_path: '/trunk', user_id: ids[HOSTILE_NAME], role_id: '', acl_name: 'rw' });
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
  if (root) fs.rmSync(root.dir, { recursive: true, force: true });
});

const stateOf = (frame) => columnTexts(frame, 'acl_state').then((t) => t.map((x) => x.trim()));

test('a preview shows the sync to come, its button syncs, and the root list follows the files', async () => {
  const { page, errors } = admin;
  fs.writeFileSync(path.join(root.conf, 'authz'), '[groups]\n\n[/]\nbob = rw\n');
  const roots = await openFromMenu(page, s, '/repos/repos_list');
  await eventually(() => stateOf(roots), ['有修改待同步']);

  await rowOf(roots, 'ID', '1').locator('[lay-event="acl"]').click();
  const rules = await dialog(roots, '权限管理- id:1');
  await rules.body.locator('button:has-text("预览")').click();
  const preview = rules.body.locator('.layui-layer-page').filter({ has: rules.body.locator('.layui-layer-title', { hasText: '预览' }) });
  await preview.waitFor();
  assert.deepEqual(await preview.locator('.acl-diff .del').allTextContents(), ['-bob = rw']);
  const added = await preview.locator('.acl-diff .add').allTextContents();
  assert.ok(added.includes('+alice = r') && added.includes(`+${HOSTILE_NAME} = rw`), added.join('|'));
  assert.equal(await preview.locator('.acl-diff .add').first().evaluate((e) => getComputedStyle(e).color), 'rgb(26, 127, 55)');
  assert.equal(await preview.locator('.acl-diff .del').first().evaluate((e) => getComputedStyle(e).color), 'rgb(207, 34, 46)');
  assert.deepEqual(await preview.locator('.acl-passwd tbody tr').allTextContents(),
    ['admin新增账号', 'alice新增账号', `${HOSTILE_NAME}新增账号`]);
  assert.match(await preview.locator('.acl-ok').textContent(), /svnauthz 检查通过/);
  assert.equal(fs.readFileSync(path.join(root.conf, 'passwd'), 'utf8'), '', 'a preview writes nothing');

  const synced = await message(rules.body, () => confirmed(rules.body, preview.locator('.layui-layer-btn0')));
  assert.equal(synced, '配置信息同步成功');
  assert.match(fs.readFileSync(path.join(root.conf, 'authz'), 'utf8'), /\nalice = r\n/);
  await rules.close();
  await eventually(() => stateOf(roots), ['一致']);

  fs.appendFileSync(path.join(root.conf, 'authz'), '\n[web:/]\nmallory = rw\n');
  const again = await openFromMenu(page, s, '/repos/repos_list');
  await eventually(() => stateOf(again), ['文件被手工修改']);

  await assertNoInjection(page);
  assertNoErrors(errors);
});

test('the sync history shows what each sync changed; effective access answers per account and per path', async () => {
  const { page, errors } = admin;
  await api('/api/repos/sync_repo_acl_to_local', { id: '1' });
  await api('/api/repos/add_project_acl', { proj_id: '1', proj_path: '/trunk', user_id: ids.alice, role_id: '', acl_name: '' });
  await api('/api/repos/sync_repo_acl_to_local', { id: '1' });

  const roots = await openFromMenu(page, s, '/repos/repos_list');
  await rowOf(roots, 'ID', '1').locator('[lay-event="history"]').click();
  const history = await dialog(roots, '同步历史- id:1');
  await eventually(() => columnTexts(history.body, 'user_name'), ['admin', 'admin', 'admin']);
  await history.body.locator('.layui-table-main tr').first().locator('[lay-event="show"]').click();
  const entry = history.body.locator('.layui-layer-page');
  await entry.waitFor();
  assert.deepEqual(await entry.locator('.acl-diff .add').allTextContents(), ['+alice = ']);
  await entry.locator('.layui-tab-title li', { hasText: 'authz 全文' }).click();
  assert.match(await entry.locator('.acl-authz').textContent(), new RegExp(`\\[web:/trunk\\]\\n${HOSTILE_NAME.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} = rw\\nalice = \\n`));
  await history.close();

  await rowOf(roots, 'ID', '1').locator('[lay-event="effective"]').click();
  const effective = await dialog(roots, '有效权限- id:1');
  await choose(effective.body, 'user_id', 'alice');
  const table = (frame, id, fields) => Promise.all(fields.map((f) => frame.locator(`#${id} + .layui-table-view td[data-field="${f}"] .layui-table-cell`).allTextContents()))
    .then((cols) => cols[0].map((_, i) => cols.map((c) => c[i].trim())));
  await eventually(() => table(effective.body, 'user-access-table', ['project', 'path', 'access_text', 'because_text']), [
    ['web', '/', '只读', '[/] alice = r'],
    ['web', '/trunk', '无', '[web:/trunk] alice ='],
  ]);
  await effective.body.locator('.layui-tab-title li', { hasText: '按路径' }).click();
  await effective.body.locator('input[name=path]').fill('/trunk/src/');
  await choose(effective.body, 'project_id', 'web');
  await eventually(() => table(effective.body, 'path-access-table', ['user_name', 'access_text']), [[HOSTILE_NAME, '读写']]);
  assert.equal(await effective.body.locator('input[name=path]').inputValue(), '/trunk/src');

  await assertNoInjection(page);
  assertNoErrors(errors);
});
