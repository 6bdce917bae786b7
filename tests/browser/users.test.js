// Account administration and the own profile in a real browser, one story: an administrator
// creates an account through the pages, the new user signs in, the administrator sets its
// flags and resets its password, and the user changes the own profile and password.
// Markup typed into the forms must come back as text wherever it is shown.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../support/server');
const {
  HOSTILE, HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, signIn, message,
  eventually, columnTexts, dialog, choose,
} = require('./support');

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const AVATAR = 'http://127.0.0.1:9/me.png';
const NAME = HOSTILE_NAME; // the new account's user name

let s;
let browser;
let admin; // the administrator's context, kept for the whole story
test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  admin = await openContext(browser, s, await s.login());
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
});

/** The user list page opened from the home page's menu, as a frame locator. */
async function openUserList(page) {
  await page.goto(s.url + '/');
  await page.click('.layui-side a[href="/user/manager_user"]');
  const frame = page.frameLocator('#content-frame');
  await frame.locator('.layui-table-main tr').first().waitFor();
  return frame;
}

/** The table row (a locator) whose "user_name" cell reads exactly `name`. */
function rowOf(frame, name) {
  return frame.locator('.layui-table-main tr').filter({
    has: frame.locator('td[data-field="user_name"] .layui-table-cell').getByText(name, { exact: true }),
  });
}

async function rowValues(frame, name, fields) {
  const row = rowOf(frame, name);
  const values = {};
  for (const f of fields) values[f] = (await row.locator(`td[data-field="${f}"] .layui-table-cell`).textContent()).trim();
  return values;
}

test('an administrator creates an account through the pages; the new user signs in with it', async () => {
  const { page, errors } = admin;
  const frame = await openUserList(page);
  assert.deepEqual(await columnTexts(frame, 'user_name'), ['admin']);
  await frame.locator('button:has-text("新建用户")').click();
  const add = await dialog(frame, '添加用户');
  const submit = () => add.body.locator('button:has-text("立即提交")').click();

  assert.equal(await message(add.body, submit), '请填写用户名');
  await add.body.locator('input[name=user_name]').fill(NAME);
  await add.body.locator('input[name=user_real_name]').fill(HOSTILE);
  await add.body.locator('input[name=user_mail]').fill(HOSTILE);
  assert.equal(await message(add.body, submit), '请填写用户密码');
  // The password field shows what is typed.
  assert.equal(await add.body.locator('input[name=password]').getAttribute('type'), 'text');
  await add.body.locator('input[name=password]').fill('first-pw');
  assert.equal(await message(add.body, submit), '添加用户成功，请继续添加！');
  // The form keeps its values: sending it again meets the unique user name.
  assert.equal(await message(add.body, submit), '更新失败！');
  await add.close();

  await eventually(() => columnTexts(frame, 'user_name'), ['admin', NAME]);
  assert.deepEqual(await rowValues(frame, NAME, ['user_nick_name', 'user_real_name', 'user_mail', 'is_auth', 'is_admin', 'is_delete']), {
    user_nick_name: '', user_real_name: HOSTILE, user_mail: HOSTILE, is_auth: '否', is_admin: '否', is_delete: '否',
  });
  await assertNoInjection(page);
  assertNoErrors(errors);

  const user = await openContext(browser, s);
  await signIn(user.page, s, NAME, 'first-pw');
  assert.equal(new URL(user.page.url()).pathname, '/');
  assert.equal((await user.page.textContent('.layui-layout-right > .layui-nav-item > a')).trim(), NAME);
  assert.equal(await user.page.locator('.layui-side a[href="/user/manager_user"]').count(), 0);
  await assertNoInjection(user.page);
  assertNoErrors(user.errors);
  await user.context.close();
});

test('the flags dialog shows the stored flags and sets them; they count from the next sign-in', async () => {
  const { page, errors } = admin;
  const frame = await openUserList(page);
  const id = await rowOf(frame, NAME).locator('td[data-field="ID"] .layui-table-cell').textContent();
  await rowOf(frame, NAME).locator('[lay-event="edit"]').click();
  const edit = await dialog(frame, '编辑 - id:');
  assert.equal(edit.title, `编辑 - id:${id.trim()} - name: ${NAME}`);
  for (const flag of ['is_auth', 'is_admin', 'is_delete']) {
    await eventually(() => edit.body.locator(`select[name=${flag}]`).inputValue(), 'false');
    assert.deepEqual(await edit.body.locator(`select[name=${flag}] option`).allTextContents(), ['请选择', '否', '是']);
  }
  await choose(edit.body, 'is_admin', '是');
  await choose(edit.body, 'is_auth', '是');
  assert.equal(await message(edit.body, () => edit.body.locator('button:has-text("立即提交")').click()), '更新成功！');
  await edit.close();
  await eventually(() => rowValues(frame, NAME, ['is_auth', 'is_admin', 'is_delete']), { is_auth: '是', is_admin: '是', is_delete: '否' });
  assertNoErrors(errors);

  const user = await openContext(browser, s);
  await signIn(user.page, s, NAME, 'first-pw');
  assert.equal(await user.page.locator('.layui-side a[href="/user/manager_user"]').count(), 1);
  await user.context.close();
});

test('"重置密码" sets the configured reset password at once', async () => {
  const { page, errors } = admin;
  const frame = await openUserList(page);
  assert.equal(await message(frame, () => rowOf(frame, NAME).locator('[lay-event="reset"]').click()), '更新成功！');
  assert.equal(await frame.locator('.layui-layer-dialog:not(.layui-layer-msg)').count(), 0, 'no confirmation is asked');
  assertNoErrors(errors);

  const user = await openContext(browser, s);
  await user.page.goto(s.url + '/user/login');
  await user.page.fill('input[name=username]', NAME);
  await user.page.fill('input[name=password]', 'first-pw');
  assert.equal(await message(user.page, () => user.page.click('button:has-text("登录")')), '用户密码错误！');
  await signIn(user.page, s, NAME, 'reset-pw-1');
  assert.equal(new URL(user.page.url()).pathname, '/');
  assertNoErrors(user.errors);
  await user.context.close();
});

test('the own profile: wrong or mismatched passwords change nothing; a change shows at once and the session goes on', async () => {
  const { context, page, errors } = await openContext(browser, s);
  await context.route('http://127.0.0.1:9/**', (route) => route.fulfill({ body: PNG, contentType: 'image/png' }));
  await signIn(page, s, NAME, 'reset-pw-1');
  await page.hover('.layui-layout-right > .layui-nav-item');
  await page.click('.layui-nav-child a:has-text("设置")');
  const frame = page.frameLocator('#content-frame');
  const field = (name) => frame.locator(`input[name=${name}]`);
  await eventually(() => field('user_name').inputValue(), NAME);
  assert.equal(await field('user_name').getAttribute('readonly'), '');
  assert.deepEqual(
    await Promise.all(['user_real_name', 'user_mail', 'user_nick_name', 'password', 'new_password'].map((n) => field(n).inputValue())),
    [HOSTILE, HOSTILE, '', '', '']);
  const submit = () => frame.locator('button:has-text("立即提交")').click();

  assert.equal(await message(frame, submit), '请填写用户昵称');
  await field('user_nick_name').fill(HOSTILE);
  await field('user_avator').fill(AVATAR);
  await field('password').fill('not-it');
  assert.equal(await message(frame, submit), '用户原始密码输入错误！');
  await field('password').fill('reset-pw-1');
  await field('new_password').fill('second-pw');
  await field('new_ok_password').fill('second-pW');
  assert.equal(await message(frame, submit), '输入的两次密码不一致！');
  // The failures left the session alone.
  const current = await page.evaluate(() => fetch('/api/user/get_current_login_info').then((r) => r.json()));
  assert.equal(current.data.user_name, NAME);
  await field('new_ok_password').fill('second-pw');
  assert.equal(await message(frame, submit), '用户信息修改成功！');

  // The session goes on under its new cookie: the whole window reloads home, still signed in,
  // and its header shows the new nickname. The new password is the one that signs in now.
  await eventually(async () => (await page.textContent('.layui-layout-right > .layui-nav-item > a').catch(() => '')).trim(), HOSTILE);
  assert.equal(new URL(page.url()).pathname, '/');
  const again = await openContext(browser, s);
  await again.context.route('http://127.0.0.1:9/**', (route) => route.fulfill({ body: PNG, contentType: 'image/png' }));
  await again.page.goto(s.url + '/user/login');
  await again.page.locator('input[name=username]').fill(NAME);
  await again.page.locator('input[name=password]').fill('reset-pw-1');
  assert.equal(await message(again.page, () => again.page.locator('button:has-text("登录")').click()), '用户密码错误！');
  await signIn(again.page, s, NAME, 'second-pw');
  assertNoErrors(again.errors);
  await again.context.close();
  await page.hover('.layui-layout-right > .layui-nav-item');
  await page.click('.layui-nav-child a:has-text("设置")');
  await eventually(() => field('user_nick_name').inputValue().catch(() => null), HOSTILE);
  assert.equal(await field('user_avator').inputValue(), AVATAR);

  await page.reload();
  assert.equal((await page.textContent('.layui-layout-right > .layui-nav-item > a')).trim(), HOSTILE);
  assert.deepEqual(await page.$$eval('.layui-layout-right img', (imgs) => imgs.map((i) => i.src)), [AVATAR]);
  await assertNoInjection(page);
  assertNoErrors(errors);
  await context.close();
});

test('the administrator\'s pages show the changed profile as text', async () => {
  const { page, errors } = admin;
  const frame = await openUserList(page);
  assert.deepEqual(await rowValues(frame, NAME, ['user_nick_name']), { user_nick_name: HOSTILE });
  await assertNoInjection(page);
  await page.screenshot({ path: '/tmp/tarn-users.png' });
  assertNoErrors(errors);
});
