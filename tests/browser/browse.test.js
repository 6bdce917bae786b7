// Browsing a project in a real browser as an ordinary user, against a real svnserve: the
// tree unfolds level by level, files open as text, revisions compare side by side.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer } = require('../support/server');
const { makeSvnRoot, startSvnserve, svn } = require('../support/svn');
const { launch, openContext, signIn, message, dialog, assertNoErrors, assertNoInjection } = require('./support');

let s;
let svnserve;
let browser;
const PASSWORD = 'reader-pw';

test.before(async () => {
  s = await startServer();
  const admin = await s.login();
  const post = (p, body) => s.request(p, { cookie: admin, body }).then((r) => r.json);
  const root = makeSvnRoot();
  svnserve = await startSvnserve(root.dir);
  await post('/api/repos/add_repos', { repo_name: 'main', repo_svn_addr: svnserve.url, repo_linux_dir: root.dir, repo_conf_dir: root.conf });
  await post('/api/repos/add_repos_ptoject', { repo_id: '1', proj_name: 'web', proj_desc: 'd' });
  await post('/api/user/add_user', { ID: 0, user_name: 'reader', password: PASSWORD });
  await post('/api/repos/add_repo_acl', { repo_id: '1', user_id: '2', role_id: '', acl_name: 'rw' });
  assert.equal((await post('/api/repos/sync_repo_acl_to_local', { id: '1' })).code, 200);
  const wc = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-wc-'));
  fs.mkdirSync(path.join(wc, 'src 名 #1'));
  fs.mkdirSync(path.join(wc, 'empty'));
  fs.writeFileSync(path.join(wc, 'src 名 #1', 'page&+.html'), '<b class="xss">bold</b>\n');
  fs.writeFileSync(path.join(wc, 'notes.txt'), 'first\n');
  const as = { user: 'reader', password: PASSWORD };
  assert.equal((await svn(['import', '-m', 'one', wc, `${svnserve.url}/web`], as)).code, 0);
  const co = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-co-'));
  assert.equal((await svn(['checkout', `${svnserve.url}/web`, co], as)).code, 0);
  fs.writeFileSync(path.join(co, 'notes.txt'), 'second\n');
  assert.equal((await svn(['commit', '-m', 'two', co], as)).code, 0);
  browser = await launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (svnserve) await svnserve.stop();
  if (s) await s.stop();
});

test('an ordinary user unfolds the tree, reads a file and compares revisions', async () => {
  const { page, errors } = await openContext(browser, s);
  await signIn(page, s, 'reader', PASSWORD);
  await page.click('.layui-side a[href="/repos/repos_project_list"]');
  const list = page.frameLocator('#content-frame');
  await list.locator('select[name] + .layui-form-select .layui-select-title').first().click();
  await list.locator('.layui-form-select dl dd').getByText('main', { exact: true }).click();
  await list.locator('.layui-table-main td[data-field="proj_name"]').getByText('web', { exact: true }).waitFor();
  await list.locator('[lay-event="look"]').first().click();
  const tree = (await dialog(list, '查看项目内容')).body;

  const names = () => tree.locator('.layui-table-main td[data-field="name"] .layui-table-cell').allTextContents()
    .then((t) => t.map((x) => x.trim()));
  await tree.locator('.layui-table-main td[data-field="name"]').first().waitFor();
  assert.deepEqual(await names(), ['empty/', 'notes.txt', 'src 名 #1/']);

  const row = (name) => tree.locator('.layui-table-main tr').filter({ has: tree.locator('td[data-field="name"]').getByText(name, { exact: true }) });
  await row('src 名 #1/').locator('.layui-table-tree-flexIcon').click();
  await tree.locator('td[data-field="name"]').getByText('page&+.html', { exact: true }).waitFor();
  assert.equal(await message(tree, () => row('empty/').locator('.layui-table-tree-flexIcon').click()), '没有更多数据了哦');
  assert.equal(await message(tree, () => row('empty/').locator('[lay-event="look"]').click()), '目录不能进行相关操作哦！');
  assert.equal(await message(tree, () => row('page&+.html').locator('[lay-event="diff"]').click()), '没有可对比的版本！');

  await row('page&+.html').locator('[lay-event="look"]').click();
  const content = await dialog(tree, '查看文件:page&+.html');
  assert.equal(await content.body.locator('pre').textContent(), '<b class="xss">bold</b>\n');
  await content.close();

  await row('notes.txt').locator('[lay-event="diff"]').click();
  const diff = (await dialog(tree, '版本对比:notes.txt')).body;
  // The current revision on the left, the one compared with on the right.
  assert.match(await diff.locator('pre').textContent(), /^second\s+\|\s+first$/m);
  assert.deepEqual([await diff.locator('#cv').inputValue(), await diff.locator('#tv').inputValue()], ['2', '1']);
  await diff.locator('#tv').fill('0');
  assert.equal(await message(diff, () => diff.locator('#compare').click()), '不能进行对比哦');
  await diff.locator('#cv').fill('1');
  await diff.locator('#tv').fill('2');
  await diff.locator('#compare').click();
  await diff.locator('#cv[value="1"]').waitFor();
  assert.match(await diff.locator('pre').textContent(), /^first\s+\|\s+second$/m);

  await assertNoInjection(page);
  assertNoErrors(errors);
});
