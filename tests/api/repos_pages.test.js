// The repository page handlers through plain HTTP: their guards, the query parameter checks,
// the values they hand to their pages (text parameters stay text wherever they stand) and
// the choice lists of the rule forms, which offer every account even when there are ten thousand.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { startServer, sqlite } = require('../support/server');
const { HOSTILE, HOSTILE_NAME } = require('../browser/support');

const NOW = "'2024-01-01 00:00:00+00:00'";
const q = (text) => encodeURIComponent(text);
const sql = (text) => `'${text.replace(/'/g, "''")}'`;
let s;
let admin;
let plain;
test.before(async () => {
  s = await startServer();
  sqlite(s.dir, `
    insert into users (created_at, updated_at, user_name, password, is_admin) values
      (${NOW}, ${NOW}, 'plain', 'plain-pw', 0), (${NOW}, ${NOW}, ${sql(HOSTILE_NAME)}, 'pw', 0),
      (${NOW}, ${NOW}, 'gone', 'pw', 0);
    update users set deleted_at = ${NOW} where user_name = 'gone';
    insert into roles (created_at, updated_at, role_name, role_py_name) values
      (${NOW}, ${NOW}, ${sql(HOSTILE)}, 'dev'), (${NOW}, ${NOW}, 'Gone', 'gone'), (${NOW}, ${NOW}, 'Ops', 'ops"x');
    update roles set deleted_at = ${NOW} where role_py_name = 'gone';
    insert into repos (created_at, updated_at, repo_name, repo_svn_addr, repo_linux_dir, repo_conf_dir) values
      (${NOW}, ${NOW}, 'main', 'svn://127.0.0.1:1', '/srv/a', '/srv/a/conf'),
      (${NOW}, ${NOW}, 'old', 'svn://127.0.0.1:1', '/srv/b', '/srv/b/conf'),
      (${NOW}, ${NOW}, ${sql(HOSTILE)}, 'svn://127.0.0.1:1', '/srv/c', '/srv/c/conf');
    update repos set deleted_at = ${NOW} where repo_name = 'old';`);
  [admin, plain] = await Promise.all([s.login(), s.login('plain', 'plain-pw')]);
});
test.after(async () => { await s?.stop(); });

const title = (r) => (r.text.match(/<title>([^<]*)<\/title>/) || [])[1];

/** The value of `var <name> = ...;` in a page script, evaluated as the browser would. */
function scriptVar(html, name) {
  const m = html.match(new RegExp(`var ${name} = (.*);\\n`));
  assert.ok(m, `no var ${name}`);
  return vm.runInNewContext(m[1]);
}

/** [value, text] of every option of the select named `name`, texts as they stand in the HTML. */
function options(html, name) {
  const select = html.match(new RegExp(`<select name="${name}"[^>]*>([\\s\\S]*?)</select>`));
  assert.ok(select, `no select ${name}`);
  return [...select[1].matchAll(/<option value="([^"]*)">([^<]*)<\/option>/g)].map((m) => [m[1], m[2]]);
}

const PAGES = {
  '/repos/repos_list': '仓库列表',
  '/repos/import_repo': '导入仓库',
  '/repos/repos_new_project?repo_id=1': '新建项目',
  '/repos/repos_acl?id=1': '仓库权限',
  '/repos/repos_new_acl?id=1': '新建仓库权限',
  '/repos/repos_project_acl?id=1&repo_id=1': '项目权限',
  '/repos/repos_new_project_acl?id=1': '新建项目权限',
  '/repos/repos_acl_history?id=1': '同步历史',
  '/repos/repos_effective_access?id=1': '有效权限',
};

test('guards: visitors go to the sign-in page, ordinary users see only the project list', async () => {
  for (const path of [...Object.keys(PAGES), '/repos/repos_project_list']) {
    const visitor = await s.request(path);
    assert.equal(visitor.status, 302, path);
    assert.equal(visitor.headers.get('location'), `/user/login?back=${new URL(path, s.url).pathname}`, path);
  }
  for (const [path, name] of Object.entries(PAGES)) {
    const r = await s.request(path, { cookie: plain });
    assert.equal(r.status, 200, path);
    assert.equal(title(r), '没有权限', path);
    const own = await s.request(path, { cookie: admin });
    assert.equal(own.status, 200, path);
    assert.equal(own.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(title(own), `${name} - TARN Manager Web`, path);
    // An icon of its own, so the browser never asks for the missing /favicon.ico.
    assert.match(own.text, /<link rel="icon" href="data:,">/, path);
  }
  for (const cookie of [plain, admin]) {
    const r = await s.request('/repos/repos_project_list', { cookie });
    assert.equal(r.status, 200);
    assert.equal(title(r), '项目列表 - TARN Manager Web');
  }
});

test('parameter checks: the not-found page, or the page with its texts unchanged', async () => {
  const NF = 'not found';
  const cases = [
    ['/repos/repos_new_project', NF],
    ['/repos/repos_new_project?repo_id=-1', NF],
    ['/repos/repos_new_project?repo_id=', ['pageRepoId', '']],
    ['/repos/repos_new_project?repo_id=7', ['pageRepoId', '7']],
    [`/repos/repos_new_project?repo_id=${q(HOSTILE)}`, ['pageRepoId', HOSTILE]],
    ['/repos/repos_acl', NF],
    ['/repos/repos_acl?id=-1', NF],
    ['/repos/repos_acl?repo_id=3', NF],
    ['/repos/repos_acl?id=3', ['pageId', '3']],
    ['/repos/repos_acl?id=abc', ['pageId', 'abc']],
    [`/repos/repos_acl?id=${q(HOSTILE)}`, ['pageId', HOSTILE]],
    ['/repos/repos_new_acl', NF],
    ['/repos/repos_new_acl?id=-1', NF],
    [`/repos/repos_new_acl?id=${q(HOSTILE)}`, ['pageId', HOSTILE]],
    ['/repos/repos_project_acl', NF],
    ['/repos/repos_project_acl?id=4', NF],
    ['/repos/repos_project_acl?repo_id=2', NF],
    ['/repos/repos_project_acl?id=4&repo_id=-1', NF],
    ['/repos/repos_project_acl?id=-1&repo_id=2', NF],
    ['/repos/repos_project_acl?id=4&repo_id=2', ['pageId', '4'], ['pageRepoId', '2']],
    [`/repos/repos_project_acl?id=${q(HOSTILE)}&repo_id=${q(HOSTILE)}`, ['pageId', HOSTILE], ['pageRepoId', HOSTILE]],
    ['/repos/repos_new_project_acl', NF],
    ['/repos/repos_new_project_acl?id=-1', NF],
    ['/repos/repos_new_project_acl?id=9', ['pageId', '9']],
    ['/repos/repos_acl_history', NF],
    ['/repos/repos_acl_history?id=-1', NF],
    [`/repos/repos_acl_history?id=${q(HOSTILE)}`, ['pageId', HOSTILE]],
    ['/repos/repos_effective_access', NF],
    ['/repos/repos_effective_access?id=-1', NF],
    [`/repos/repos_effective_access?id=${q(HOSTILE)}`, ['pageId', HOSTILE]],
  ];
  for (const [path, ...want] of cases) {
    const r = await s.request(path, { cookie: admin });
    assert.equal(r.status, 200, path);
    if (want[0] === NF) {
      assert.equal(title(r), '访问错误', path);
      assert.match(r.text, /<h1>访问错误<\/h1>/);
      assert.doesNotMatch(r.text, /<script/, path);
      continue;
    }
    assert.notEqual(title(r), '访问错误', path);
    for (const [name, value] of want) assert.equal(scriptVar(r.text, name), value, `${path} ${name}`);
    assert.doesNotMatch(r.text, /<b class="xss">|<img src=x/, path);
  }
});

test('the project list offers every live root as text; only administrators get the buttons that change things', async () => {
  const asAdmin = await s.request('/repos/repos_project_list', { cookie: admin });
  const want = [['', '请选择一个ROOT仓库'], ['1', 'main'],
    ['3', '&lt;b class=&quot;xss&quot;&gt;b&lt;/b&gt;&quot;&#39;&lt;/script&gt;&lt;img src=x onerror=&quot;window.__xss=1&quot;&gt;']];
  assert.deepEqual(options(asAdmin.text, 'root'), want);
  const asPlain = await s.request('/repos/repos_project_list', { cookie: plain });
  assert.deepEqual(options(asPlain.text, 'root'), want);
  // The flag that puts the toolbar and the rule button on the page.
  assert.match(asAdmin.text, /\nisAdmin = true;\n/);
  assert.doesNotMatch(asPlain.text, /isAdmin = true/);
});

test('the effective access page offers every live account as text', async () => {
  const r = await s.request('/repos/repos_effective_access?id=1', { cookie: admin });
  assert.deepEqual(options(r.text, 'user_id'), [['', '选择或搜索一个用户'], ['1', 'admin'], ['2', 'plain'],
    ['3', '&lt;s&gt;n&lt;/s&gt;&quot;&#39;&lt;/script&gt;&lt;kbd&gt;']]);
});

test('the rule forms offer every live user and role as text, and the two access levels with "r" first', async () => {
  for (const path of ['/repos/repos_new_acl?id=1', '/repos/repos_new_project_acl?id=1']) {
    const r = await s.request(path, { cookie: admin });
    assert.deepEqual(options(r.text, 'user_id'), [['', '请选择或搜索'], ['1', 'admin'], ['2', 'plain'],
      ['3', '&lt;s&gt;n&lt;/s&gt;&quot;&#39;&lt;/script&gt;&lt;kbd&gt;']], path);
    assert.deepEqual(options(r.text, 'role_id'), [['', '请选择或搜索'],
      ['1', '&lt;b class=&quot;xss&quot;&gt;b&lt;/b&gt;&quot;&#39;&lt;/script&gt;&lt;img src=x onerror=&quot;window.__xss=1&quot;&gt; - dev'],
      ['3', 'Ops - ops&quot;x']], path);
    assert.deepEqual(options(r.text, 'acl_name'), [['r', 'r'], ['rw', 'rw']], path);
  }
  const project = await s.request('/repos/repos_new_project_acl?id=1', { cookie: admin });
  assert.match(project.text, /<input type="text" name="proj_path" value="\/" lay-verify="required"/);
});

test('the rule forms offer all of ten thousand accounts', async () => {
  sqlite(s.dir, `with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000)
    insert into users (created_at, updated_at, user_name, password, user_nick_name, user_real_name, user_mail, is_admin)
    select ${NOW}, ${NOW}, 'user' || i, 'password-' || i, 'nick' || i, 'real' || i, 'u' || i || '@example.test', 0 from n;`);
  for (const path of ['/repos/repos_new_acl', '/repos/repos_new_project_acl']) {
    const r = await s.request(`${path}?id=1`, { cookie: admin });
    assert.equal(options(r.text, 'user_id').length, 10004, path);
  }
});
