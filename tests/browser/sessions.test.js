// An ended session in a real browser: whatever a page was doing, the whole window goes to the
// sign-in page (never a "parsererror" in a table, never a sign-in form inside the frame).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');
const { launch, openContext, assertNoErrors, eventually } = require('./support');

let s;
let browser;
test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  // Enough accounts for the user list to have a second page.
  const rows = Array.from({ length: 15 }, (_, i) => `('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','user${i}','pw${i}')`);
  sqlite(s.dir, `insert into users (created_at, updated_at, user_name, password) values ${rows.join(',')}`);
});
test.after(async () => {
  await browser?.close();
  await s?.stop();
});

/** Resolves when the top window shows the sign-in form, alone (no frame left). */
async function atSignIn(page) {
  await page.waitForURL((u) => u.pathname === '/user/login');
  await page.locator('button:has-text("登录")').waitFor();
  assert.equal(page.frames().length, 1);
}

test('a paged table whose session has ended leads the top window to the sign-in page', async () => {
  const ends = [
    // The cookie the browser holds was signed out from elsewhere.
    ['signed out', (cookie) => s.request('/api/user/logout', { cookie })],
    // Another administrator reset this one's password.
    ['password reset', async () => {
      const other = await s.login();
      await s.request('/api/user/reset_user_password', { cookie: other, body: { id: '1' } });
      sqlite(s.dir, "update users set password = 'admin-pw' where id = 1");
    }],
  ];
  for (const [how, end] of ends) {
    const cookie = await s.login();
    const { context, page, errors } = await openContext(browser, s, cookie);
    try {
      await page.goto(s.url + '/');
      await page.click('.layui-side a[href="/user/manager_user"]');
      const frame = page.frameLocator('#content-frame');
      await frame.locator('.layui-laypage a[data-page="2"]:not(.layui-laypage-next)').waitFor();
      await end(cookie);
      await frame.locator('.layui-laypage a[data-page="2"]:not(.layui-laypage-next)').click();
      await atSignIn(page);
      assertNoErrors(errors);
    } finally {
      await context.close();
    }
  }
});

test('the own profile page of an ended session leads the top window to the sign-in page', async () => {
  const { context, page, errors } = await openContext(browser, s, await s.login('user1', 'pw1'));
  try {
    await page.goto(s.url + '/');
    await page.hover('.layui-layout-right > .layui-nav-item');
    await page.click('.layui-nav-child a:has-text("设置")');
    const frame = page.frameLocator('#content-frame');
    await eventually(() => frame.locator('input[name=user_name]').inputValue(), 'user1');
    // An administrator resets the password: every session of the account ends.
    await s.request('/api/user/reset_user_password', { cookie: await s.login(), body: { id: '3' } });
    await frame.locator('input[name=user_nick_name]').fill('nick');
    await frame.locator('input[name=user_real_name]').fill('real');
    await frame.locator('input[name=user_mail]').fill('mail@x');
    await frame.locator('input[name=password]').fill('pw1');
    await frame.locator('button:has-text("立即提交")').click();
    await atSignIn(page);
    assertNoErrors(errors);
  } finally {
    await context.close();
  }
});
