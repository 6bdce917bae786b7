// The sign-in page and the home page in a real browser: where signing in leads, the menus
// of administrators and ordinary users, the header, the content frame, signing out, and
// the optional analytics script.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');
const {
  HOSTILE, launch, openContext, assertNoErrors, assertNoInjection, signIn, message, eventually,
} = require('./support');

// A 1×1 PNG served for the avatar and analytics addresses, which never leave the machine:
// the browser's requests to them are answered by the test.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const AVATAR = 'http://127.0.0.1:9/avatar.png';

let s;
let browser;
test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  const now = "'2024-01-01 00:00:00+00:00'";
  sqlite(s.dir, `insert into users (created_at, updated_at, user_name, password, user_nick_name, user_avatar, is_admin)
    values (${now}, ${now}, 'plain', 'plain-pw', '', '', 0),
           (${now}, ${now}, 'fancy', 'fancy-pw', '${HOSTILE.replace(/'/g, "''")}', '${AVATAR}', 0)`);
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
});

/** The side menu as [group, [entries]] pairs, and the entries' targets. */
async function sideMenu(page) {
  return page.$$eval('.layui-side .layui-nav-tree > li.layui-nav-item', (items) => items.map((li) => [
    li.querySelector(':scope > a').textContent.trim(),
    [...li.querySelectorAll('dd a')].map((a) => `${a.textContent.trim()} ${a.getAttribute('href')}`),
  ]));
}

test('an administrator signs in from "/" and sees every menu; entries open in the content frame', async () => {
  const { context, page, errors } = await openContext(browser, s);
  await page.goto(s.url + '/');
  assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/user/login?back=/');
  assert.equal(await page.title(), 'TARN Manager Web');
  assert.equal((await page.textContent('h2')).trim(), 'TARN Manager');
  assert.equal(await page.getAttribute('input[name=password]', 'placeholder'), '密   码');

  // Required fields are checked in the browser; a wrong password is the operation's message.
  const login = () => page.click('button:has-text("登录")');
  assert.equal(await message(page, login), '请填写用户名');
  await page.fill('input[name=username]', 'admin');
  await page.fill('input[name=password]', 'wrong');
  assert.equal(await message(page, login), '用户密码错误！');
  assert.equal(await page.inputValue('input[name=username]'), 'admin');
  assert.equal(await page.inputValue('input[name=password]'), 'wrong');

  await page.fill('input[name=password]', 'admin-pw');
  await login();
  await page.waitForURL(s.url + '/');
  assert.equal(await page.title(), 'TARN Manager Web');
  assert.equal((await page.textContent('.layui-logo')).trim(), 'TARN Manager');
  assert.deepEqual(await sideMenu(page), [
    ['仓库列表', ['项目列表 /repos/repos_project_list', '仓库列表 /repos/repos_list']],
    ['用户管理', ['用户管理 /user/manager_user', '用户组管理 /user/manager_group', '组用户管理 /user/manager_group_user']],
    ['权限控制', ['角色管理 /user/manager_role', '用户/组角色 /user/manager_user_group_role']],
    ['审计', ['操作日志 /user/audit_log']],
  ]);
  // The seeded administrator has no nickname and no avatar: the header shows the name only.
  assert.equal((await page.textContent('.layui-layout-right > .layui-nav-item > a')).trim(), 'admin');
  assert.equal(await page.locator('.layui-layout-right img').count(), 0);

  // The content frame starts empty and shows one chosen page at a time.
  const frame = page.frameLocator('#content-frame');
  assert.equal(await page.getAttribute('#content-frame', 'src'), null);
  await page.click('.layui-side a[href="/user/manager_role"]');
  await frame.locator('.layui-table-header th:has-text("角色名称")').first().waitFor();
  await page.click('.layui-side a[href="/user/manager_user"]');
  await frame.locator('.layui-elem-quote:has-text("密码重置：reset-pw-1")').waitFor();
  assert.equal(page.frames().filter((f) => f.parentFrame() === page.mainFrame()).length, 1);
  await page.screenshot({ path: '/tmp/tarn-home.png' });

  // "设置" opens the own profile page in the frame; "注销" ends the session.
  await page.hover('.layui-layout-right > .layui-nav-item');
  await page.click('.layui-nav-child a:has-text("设置")');
  await eventually(() => frame.locator('input[name=user_name]').inputValue(), 'admin');
  await page.hover('.layui-layout-right > .layui-nav-item');
  await page.click('.layui-nav-child a:has-text("注销")');
  await page.waitForURL(/\/user\/login\?back=\/$/);
  assertNoErrors(errors);
  await context.close();
});

test('an ordinary user sees only the project list; the header shows nickname and avatar as set', async () => {
  for (const [name, password, header, avatars] of [['plain', 'plain-pw', 'plain', []], ['fancy', 'fancy-pw', HOSTILE, [AVATAR]]]) {
    const { context, page, errors } = await openContext(browser, s);
    await context.route('http://127.0.0.1:9/**', (route) => route.fulfill({ body: PNG, contentType: 'image/png' }));
    await signIn(page, s, name, password);
    assert.equal(new URL(page.url()).pathname, '/');
    assert.deepEqual(await sideMenu(page), [['仓库列表', ['项目列表 /repos/repos_project_list']]]);
    assert.equal((await page.textContent('.layui-layout-right > .layui-nav-item > a')).trim(), header, name);
    assert.deepEqual(await page.$$eval('.layui-layout-right img', (imgs) => imgs.map((i) => i.src)), avatars);
    await assertNoInjection(page);
    // The administration pages answer this user with the permission page, also in the frame.
    await page.goto(s.url + '/user/manager_user');
    assert.equal(await page.title(), '没有权限');
    assertNoErrors(errors);
    await context.close();
  }
});

test('the sign-in page returns to "back" when it is a path on this site, otherwise to "/"', async () => {
  const cases = [
    ['/user/login?back=/user/user_manager_set_user', '/user/user_manager_set_user'],
    ['/user/register?back=/user/user_manager_set_user', '/user/user_manager_set_user'],
    ['/user/login', '/'],
    ['/user/login?back=//127.0.0.1:9/x', '/'],
    ['/user/login?back=/%5C127.0.0.1:9/x', '/'],
    ['/user/login?back=http://127.0.0.1:9/x', '/'],
    ['/user/login?back=/%09/127.0.0.1:9/x', '/'],
  ];
  const { context, page, errors } = await openContext(browser, s);
  for (const [start, landing] of cases) {
    await signIn(page, s, 'plain', 'plain-pw', start);
    assert.equal(new URL(page.url()).origin, s.url, start);
    assert.equal(new URL(page.url()).pathname, landing, start);
    // Signed in, the sign-in page sends the browser home at once.
    await page.goto(s.url + '/user/login?back=/user/user_manager_set_user');
    assert.equal(new URL(page.url()).pathname, '/');
    await page.goto(s.url + '/api/user/logout');
  }
  assertNoErrors(errors);
  await context.close();
});

test('the analytics script is loaded ahead of the first script only when configured', async () => {
  const address = 'http://127.0.0.1:9/analytics.js';
  const configured = await startServer({ extraDefault: `analytics_script = ${address}` });
  try {
    for (const [server, want] of [[s, []], [configured, [address]]]) {
      const { context, page, errors } = await openContext(browser, server, await server.login());
      const requested = [];
      await context.route('http://127.0.0.1:9/**', (route) => {
        requested.push(route.request().url());
        return route.fulfill({ body: 'window.__analytics = true;', contentType: 'text/javascript' });
      });
      await page.goto(server.url + '/');
      await page.waitForLoadState('load');
      assert.deepEqual(requested, want);
      assert.deepEqual(await page.$$eval('script[src^="http"]', (els) => els.map((e) => [e.src, e === document.scripts[0]])),
        want.map((a) => [a, true]));
      assert.equal(await page.evaluate(() => window.__analytics === true), want.length === 1);
      assertNoErrors(errors);
      await context.close();
    }
  } finally {
    await configured.stop();
  }
});
