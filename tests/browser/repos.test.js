// Repository roots, projects and access rules in a real browser, against a real svnserve: an
// administrator registers a root, finds its repository, creates a project, gives a role and
// a user access through the rule pages and writes the access files, and the svn client then
// gets in or is kept out as the rules say. Markup in names must stay text everywhere; an
// ended session leads to the sign-in page in the top window.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer } = require('../support/server');
const { makeSvnRoot, startSvnserve, canRead, canWrite } = require('../support/svn');
const {
  HOSTILE, HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, message, eventually,
  columnTexts, dialog, choose, openFromMenu: openMenuPage, rowOf, confirmed,
} = require('./support');

const PASSWORDS = { alice: 'alice-pw', bob: 'bob-pw', carol: 'carol-pw' };
const ROLE = `${HOSTILE} - dev`; // the role's text in the rule forms

let s;
let browser;
let svnserve;
let root;
let cookie;
let admin;
const ids = {}; // account IDs by name
test.before(async () => {
  root = makeSvnRoot({ repos: ['existing'] });
  fs.writeFileSync(path.join(root.dir, 'notes.txt'), 'not a repository\n');
  [s, browser, svnserve] = await Promise.all([startServer(), launch(), startSvnserve(root.dir)]);
  cookie = await s.login();
  admin = await openContext(browser, s, cookie);
  for (const name of ['alice', 'bob', 'carol', HOSTILE_NAME]) {
    await api('/api/user/add_user', { user_name: name, user_real_name: 'r', user_mail: 'm', password: PASSWORDS[name] || 'pw' });
  }
  for (const user of await api('/api/user/list_all_users')) ids[user.user_name] = String(user.ID);
  // The role the project rule names, held by alice alone.
  await api('/api/user/add_role', { ID: 0, role_name: HOSTILE, role_py_name: 'dev' });
  await api('/api/user/add_user_group_role', { ID: 0, role_id: '1', user_id: ids.alice, group_id: '' });
});
test.after(async () => {
  await browser?.close();
  await Promise.all([s?.stop(), svnserve?.stop()]);
  if (root) fs.rmSync(root.dir, { recursive: true, force: true });
});

async function api(pathname, body) {
  const r = await s.request(pathname, { cookie, body });
  assert.ok(r.json && r.json.code === 200, `${pathname}: ${r.text}`);
  return r.json.data;
}


/** The rows of the table in `frame` as arrays of the `fields` cells' texts. */
async function rows(frame, fields) {
  const cols = await Promise.all(fields.map((f) => columnTexts(frame, f)));
  return cols[0].map((_, i) => cols.map((c) => c[i].trim()));
}

/** A page of the home page's menu, opened in the content frame; resolves the frame. */
const openFromMenu = (page, href) => openMenuPage(page, s, href);

const submitIn = (body) => message(body, () => body.locator('button:has-text("立即提交")').click());


test('an administrator sets up a root, a project and its rules; svnserve follows them', async () => {
  const { page, errors } = admin;

  // A root is registered once, however quickly its button is pressed; the form empties.
  const roots = await openFromMenu(page, '/repos/repos_list');
  assert.equal(await page.title(), 'TARN Manager Web');
  await roots.locator('button:has-text("导入仓库")').click();
  const imp = await dialog(roots, '导入仓库');
  assert.equal(await submitIn(imp.body), '请填写仓库名称');
  const fields = { repo_name: HOSTILE, repo_svn_addr: svnserve.url, repo_linux_dir: root.dir, repo_conf_dir: root.conf };
  for (const [name, value] of Object.entries(fields)) await imp.body.locator(`[name=${name}]`).fill(value);
  assert.equal(await message(imp.body, () => imp.body.locator('button:has-text("立即提交")').dblclick()), '添加成功，可继续添加！');
  for (const name of Object.keys(fields)) assert.equal(await imp.body.locator(`[name=${name}]`).inputValue(), '', name);
  await imp.close();
  await eventually(() => rows(roots, ['ID', 'repo_name', 'repo_svn_addr', 'repo_conf_dir']),
    [['1', HOSTILE, svnserve.url, root.conf]]);
  assert.equal((await api('/api/repos/list_all_repos')).length, 1);

  // A rule on the whole root for carol, access left at "r".
  await rowOf(roots, 'ID', '1').locator('[lay-event="acl"]').click();
  const rootRules = await dialog(roots, '权限管理- id:1');
  assert.equal(rootRules.title, `权限管理- id:1 - name: ${HOSTILE}`);
  await rootRules.body.locator('.layui-table-main').waitFor();
  await rootRules.body.locator('button:has-text("新建权限")').click();
  const newRootRule = await dialog(rootRules.body, '新建权限');
  assert.deepEqual(await newRootRule.body.locator('select[name=user_id] option').allTextContents(),
    ['请选择或搜索', 'admin', 'alice', 'bob', 'carol', HOSTILE_NAME]);
  await choose(newRootRule.body, 'user_id', 'carol');
  assert.equal(await submitIn(newRootRule.body), '添加成功，可继续添加！');
  assert.equal(await newRootRule.body.locator('select[name=user_id]').inputValue(), '');
  await newRootRule.close();
  await eventually(() => rows(rootRules.body, ['role_name', 'user_name', 'acl_name']), [['', 'carol', 'r']]);
  await rootRules.close();

  // The project list: nothing to synchronise or create before a root is chosen; then the
  // existing repository is found (not the plain file), and a new project is created.
  const projects = await openFromMenu(page, '/repos/repos_project_list');
  assert.equal(await message(projects, () => projects.locator('button:has-text("立即同步本地项目")').click()), '请先选择一个仓库');
  await projects.locator('button:has-text("新建项目")').click();
  const noRoot = await dialog(projects, '新建项目');
  await noRoot.body.locator('[name=proj_name]').fill('orphan');
  await noRoot.body.locator('[name=proj_desc]').fill('d');
  assert.equal(await submitIn(noRoot.body), '添加失败！');
  assert.equal(await noRoot.body.locator('[name=proj_name]').inputValue(), 'orphan', 'a failed form keeps its values');
  await noRoot.close();
  await choose(projects, 'root', HOSTILE);
  assert.equal(await message(projects, () => projects.locator('button:has-text("立即同步本地项目")').click()), '获取列表成功！');
  await eventually(() => columnTexts(projects, 'proj_name'), ['existing']);
  await projects.locator('button:has-text("新建项目")').click();
  const newProject = await dialog(projects, '新建项目');
  await newProject.body.locator('[name=proj_name]').fill('proj');
  await newProject.body.locator('[name=proj_desc]').fill(HOSTILE);
  assert.equal(await submitIn(newProject.body), '添加成功，可继续添加！');
  assert.equal(await newProject.body.locator('[name=proj_name]').inputValue(), '');
  await newProject.close();
  await eventually(() => columnTexts(projects, 'proj_name'), ['existing', 'proj']);
  assert.ok(fs.existsSync(path.join(root.dir, 'proj', 'format')), 'the project is a repository');

  // A project rule for the role on "/", with "rw"; the form starts afresh after it.
  const projId = (await rowOf(projects, 'proj_name', 'proj').locator('td[data-field="ID"]').textContent()).trim();
  await rowOf(projects, 'proj_name', 'proj').locator('[lay-event="acl"]').click();
  const projRules = await dialog(projects, `权限管理- id:${projId}`);
  assert.equal(projRules.title, `权限管理- id:${projId} - name: proj`);
  await projRules.body.locator('.layui-table-main').waitFor();
  await projRules.body.locator('button:has-text("新建权限")').click();
  const newProjRule = await dialog(projRules.body, '新建权限');
  const form = newProjRule.body;
  assert.equal(await form.locator('[name=proj_path]').inputValue(), '/');
  await choose(form, 'role_id', ROLE);
  await choose(form, 'acl_name', 'rw');
  assert.equal(await submitIn(form), '添加成功，可继续添加！');
  assert.deepEqual([await form.locator('[name=proj_path]').inputValue(), await form.locator('select[name=role_id]').inputValue(),
    await form.locator('select[name=acl_name]').inputValue()], ['/', '', 'r']);
  await newProjRule.close();
  const ruleFields = ['proj_path', 'role_name', 'user_name', 'acl_name'];
  await eventually(() => rows(projRules.body, ruleFields), [['/', HOSTILE, '', 'rw']]);

  // Writing the access files asks first; then svnserve lets the role's holder in to read
  // and write, carol (root rule) in to read only, and keeps bob out.
  await confirmed(projRules.body, projRules.body.locator('button:has-text("立即同步权限到项目")'), '取消');
  assert.equal(fs.readFileSync(path.join(root.conf, 'authz'), 'utf8'), '');
  assert.equal(await message(projRules.body, () => confirmed(projRules.body, projRules.body.locator('button:has-text("立即同步权限到项目")'))),
    '配置信息同步成功');
  const proj = `${svnserve.url}/proj`;
  assert.deepEqual([await canRead(proj, 'alice', PASSWORDS.alice), await canWrite(proj, 'alice', PASSWORDS.alice)], [true, true]);
  assert.deepEqual([await canRead(proj, 'carol', PASSWORDS.carol), await canWrite(proj, 'carol', PASSWORDS.carol)], [true, false]);
  assert.equal(await canRead(proj, 'bob', PASSWORDS.bob), false);

  // Removing a rule asks first; "取消" keeps it.
  const removeButton = () => rowOf(projRules.body, 'proj_path', '/').locator('[lay-event="remove"]');
  await confirmed(projRules.body, removeButton(), '取消');
  assert.equal((await rows(projRules.body, ruleFields)).length, 1);
  assert.equal(await message(projRules.body, () => confirmed(projRules.body, removeButton())), '删除成功！');
  await eventually(() => rows(projRules.body, ruleFields), []);
  await projRules.close();

  await assertNoInjection(page);
  assertNoErrors(errors);
});

test('a rule list sorts and searches all its rows, not only the page in view', async () => {
  const { page, errors } = admin;
  // Twelve rules on the root: carol's from above and eleven more, listed newest first.
  for (let i = 0; i < 11; i++) {
    await api('/api/repos/add_repo_acl', { user_id: i % 2 ? ids.bob : ids.alice, role_id: '', acl_name: 'r', repo_id: '1' });
  }
  const roots = await openFromMenu(page, '/repos/repos_list');
  await rowOf(roots, 'ID', '1').locator('[lay-event="acl"]').click();
  const rules = (await dialog(roots, '权限管理- id:1')).body;
  const shown = () => columnTexts(rules, 'id');
  await eventually(shown, ['12', '11', '10', '9', '8', '7', '6', '5', '4', '3']);
  const sortBy = (order) => rules.locator(`th[data-field="id"] .layui-table-sort-${order}`).click();
  await sortBy('asc');
  await eventually(shown, ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']);
  await sortBy('desc');
  await eventually(shown, ['12', '11', '10', '9', '8', '7', '6', '5', '4', '3']);
  await rules.locator('#rule-search').fill('carol');
  await eventually(() => rows(rules, ['id', 'user_name']), [['1', 'carol']]);
  await rules.locator('#rule-search').fill('');
  await eventually(async () => (await shown()).length, 10);
  assertNoErrors(errors);
});

test('an ordinary user sees the projects with "查看文件" alone and an empty toolbar', async () => {
  const { page, errors, context } = await openContext(browser, s, await s.login('bob', PASSWORDS.bob));
  try {
    const projects = await openFromMenu(page, '/repos/repos_project_list');
    await choose(projects, 'root', HOSTILE);
    await eventually(() => columnTexts(projects, 'proj_name'), ['existing', 'proj']);
    assert.equal(await projects.locator('.layui-table-tool button, .layui-table-tool a').count(), 0);
    for (const row of await projects.locator('.layui-table-main tr').all()) {
      assert.deepEqual(await row.locator('td:last-child a').allTextContents(), ['查看文件']);
    }
    await assertNoInjection(page);
    assertNoErrors(errors);
  } finally {
    await context.close();
  }
});

test('an ended session leads to the sign-in page in the top window, from an operation and from a dialog', async () => {
  for (const via of ['operation', 'dialog']) {
    const { page, errors, context } = await openContext(browser, s, await s.login());
    try {
      const list = await openFromMenu(page, via === 'operation' ? '/repos/repos_project_list' : '/repos/repos_list');
      if (via === 'dialog') await rowOf(list, 'ID', '1').waitFor();
      await context.request.get(`${s.url}/api/user/logout`, { maxRedirects: 0 });
      if (via === 'operation') {
        await choose(list, 'root', HOSTILE);
      } else {
        await rowOf(list, 'ID', '1').locator('[lay-event="acl"]').click();
      }
      await page.waitForURL((u) => u.pathname === '/user/login');
      await page.locator('button:has-text("登录")').waitFor();
      assert.equal(page.frames().length, 1, via);
      assertNoErrors(errors);
    } finally {
      await context.close();
    }
  }
});
