// The audit log page in a real browser: opened from the administrators' menu, filtered by
// actor and operation, every value (markup in an actor's name included) shown as text.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');
const {
  HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, eventually, columnTexts, choose, openFromMenu,
} = require('./support');

let s;
let browser;

async function api(cookie, pathname, body) {
  const r = await s.request(pathname, { cookie, body });
  assert.ok(r.json && r.json.code === 200, `${pathname}: ${r.text}`);
}

test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
});

test('the log opens from the menu, filters by actor and operation, and shows names as text', async () => {
  const cookie = await s.login();
  await api(cookie, '/api/user/add_user', { ID: 0, user_name: HOSTILE_NAME, password: 'pw-hostile' });
  const id = JSON.parse(sqlite(s.dir, 'select max(id) id from users'))[0].id;
  await api(cookie, '/api/user/update_user_by_id', { id: String(id), is_admin: 'true', is_auth: 'true', is_delete: 'false' });
  // An administrator whose name is markup writes too.
  const hostile = await s.login(HOSTILE_NAME, 'pw-hostile');
  await api(hostile, '/api/user/add_role', { ID: 0, role_name: '<i>role</i>', role_py_name: 'r1' });

  const { page, errors } = await openContext(browser, s, cookie);
  const frame = await openFromMenu(page, s, '/user/audit_log');
  assert.equal(await page.frames().find((f) => f.url().endsWith('/user/audit_log')).title(), '操作日志 - TARN Manager Web');
  const actors = () => columnTexts(frame, 'user_name');
  await eventually(actors, [HOSTILE_NAME, 'admin', 'admin']);
  await eventually(() => columnTexts(frame, 'action'),
    ['添加或修改角色（add_role）', '修改用户状态（update_user_by_id）', '添加或修改用户（add_user）']);
  const fields = await columnTexts(frame, 'fields');
  assert.match(fields[0], /role_name：（空） → <i>role<\/i>/);
  assert.match(fields[2], new RegExp(`user_name：（空） → ${HOSTILE_NAME.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
  assert.match(fields[2], /password：已修改（不显示）/);
  assert.ok(!fields.join('').includes('pw-hostile'));

  await frame.locator('input[name="user"]').fill('dmi');
  await frame.locator('#audit-query').click();
  await eventually(actors, ['admin', 'admin']);
  await choose(frame, 'action', '添加或修改用户（add_user）');
  await eventually(actors, ['admin']);
  await eventually(() => columnTexts(frame, 'kind'), ['新增']);

  await assertNoInjection(page);
  assertNoErrors(errors);
  await page.context().close();
});
