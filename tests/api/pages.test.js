// The page handlers of the sign-in, home and administration pages through plain HTTP: their
// guards, redirects, query parameter checks and the values they hand to their pages.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { startServer, sqlite } = require('../support/server');

const NOW = "'2024-01-01 00:00:00+00:00'";
let s;
let admin;
let plain;
test.before(async () => {
  s = await startServer({ reset_password: '"<b>reset</b>&\'"' });
  sqlite(s.dir, `insert into users (created_at, updated_at, user_name, password, is_admin)
    values (${NOW}, ${NOW}, 'plain', 'plain-pw', 0)`);
  [admin, plain] = await Promise.all([s.login(), s.login('plain', 'plain-pw')]);
});
test.after(async () => { await s.stop(); });

const ADMIN_PAGES = [
  '/user/manager_user', '/user/user_manager_edit_userinfo?id=1', '/user/user_manager_add_user',
  '/user/manager_group', '/user/user_group_new', '/user/manager_group_user',
  '/user/manager_group_user_add?id=1', '/user/manager_role', '/user/manager_role_add',
  '/user/manager_user_group_role', '/user/manager_user_group_role_add',
];

const title = (r) => (r.text.match(/<title>([^<]*)<\/title>/) || [])[1];

/** The value of `var <name> = ...;` in a page script, evaluated as the browser would. */
function scriptVar(html, name) {
  const m = html.match(new RegExp(`var ${name} = (.*);\\n`));
  assert.ok(m, `no var ${name}`);
  return vm.runInNewContext(m[1]);
}

test('guards: administration pages answer the permission page to visitors and ordinary users', async () => {
  for (const path of ADMIN_PAGES) {
    for (const cookie of [undefined, plain]) {
      const r = await s.request(path, { cookie });
      assert.equal(r.status, 200, path);
      assert.equal(title(r), '没有权限', path);
      assert.match(r.text, /<h1>你目前还没有权限访问哦<\/h1>/);
    }
    const r = await s.request(path, { cookie: admin });
    assert.equal(r.status, 200, path);
    assert.equal(r.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(title(r), 'TARN Manager Web', path);
  }
});

test('guards: home and own profile send visitors to the sign-in page, and are open to every user', async () => {
  for (const path of ['/', '/user/user_manager_set_user']) {
    const visitor = await s.request(`${path}?x=1`);
    assert.equal(visitor.status, 302);
    assert.equal(visitor.headers.get('location'), `/user/login?back=${path}`);
    for (const cookie of [plain, admin]) {
      const r = await s.request(path, { cookie });
      assert.equal(r.status, 200);
      assert.equal(title(r), 'TARN Manager Web');
    }
  }
});

test('sign-in page: open to visitors under both routes, 302 to "/" when signed in', async () => {
  for (const path of ['/user/login', '/user/register']) {
    const r = await s.request(path);
    assert.equal(r.status, 200);
    assert.equal(title(r), 'TARN Manager Web');
    assert.match(r.text, /<h2>TARN Manager<\/h2>/);
    for (const cookie of [plain, admin]) {
      const signedIn = await s.request(`${path}?back=/user/manager_user`, { cookie });
      assert.equal(signedIn.status, 302);
      assert.equal(signedIn.headers.get('location'), '/');
      assert.equal(signedIn.text, '');
    }
  }
});

test('sign-in page: "back" passes only as a path on this site', async () => {
  const cases = [
    ['', '/'],
    ['?back=/repos/repos_project_list', '/repos/repos_project_list'],
    ['?back=/user/manager_role%3Fa%3D1%26b%3D%22%3C%2Fscript%3E', '/user/manager_role?a=1&b="</script>'],
    ['?back=/', '/'],
    ['?back=', '/'],
    ['?back=repos', '/'],
    ['?back=//evil.example/x', '/'],
    ['?back=/%5Cevil.example', '/'],
    ['?back=http://evil.example/', '/'],
    ['?back=javascript:alert(1)', '/'],
    ['?back=/%09/evil.example', '/'],
    ['?back=/x%0A/y', '/'],
    ['?back=/x%0D', '/'],
    ['?back=/x%00', '/'],
    ['?back=/x%7F', '/'],
  ];
  for (const [query, back] of cases) {
    const r = await s.request(`/user/login${query}`);
    assert.equal(r.status, 200, query);
    assert.equal(scriptVar(r.text, 'back'), back, query);
    assert.doesNotMatch(r.text, /evil|<\/script>"/, query);
  }
});

test('parameter checks: the not-found page or the form with its id', async () => {
  const NF = 'not found';
  const cases = [
    ['/user/user_manager_edit_userinfo', NF],
    ['/user/user_manager_edit_userinfo?id=-1', NF],
    ['/user/user_manager_edit_userinfo?id=5', ['pageId', '5']],
    ['/user/user_manager_edit_userinfo?id=abc', ['pageId', 'abc']],
    ['/user/user_manager_edit_userinfo?id=%22%3C%2Fscript%3E', ['pageId', '"</script>']],
    ['/user/manager_group_user_add', NF],
    ['/user/manager_group_user_add?id=0', NF],
    ['/user/manager_group_user_add?id=-2', NF],
    ['/user/manager_group_user_add?id=abc', NF],
    ['/user/manager_group_user_add?id=', NF],
    ['/user/manager_group_user_add?id=7', ['pageId', 7]],
    ['/user/manager_role_add', ['pageId', 0]],
    ['/user/manager_role_add?id=abc', ['pageId', 0]],
    ['/user/manager_role_add?id=-1', NF],
    ['/user/manager_role_add?id=3', ['pageId', 3]],
    ['/user/manager_user_group_role_add', ['pageId', 0]],
    ['/user/manager_user_group_role_add?id=1.5', ['pageId', 0]],
    ['/user/manager_user_group_role_add?id=-3', NF],
    ['/user/manager_user_group_role_add?id=4', ['pageId', 4]],
    ['/user/user_group_new', ['pageId', 0], ['pagePid', '0']],
    ['/user/user_group_new?pid=0', ['pageId', 0], ['pagePid', '0']],
    ['/user/user_group_new?id=5', ['pageId', 5], ['pagePid', '0']],
    ['/user/user_group_new?id=-5&pid=abc', ['pageId', -5], ['pagePid', 'abc']],
    ['/user/user_group_new?id=x&pid=%22%3C%2Fscript%3E', ['pageId', 0], ['pagePid', '"</script>']],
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
    assert.equal(title(r), 'TARN Manager Web', path);
    for (const [name, value] of want) assert.deepEqual(scriptVar(r.text, name), value, `${path} ${name}`);
  }
});

test('the user list shows the configured reset password as text', async () => {
  const r = await s.request('/user/manager_user', { cookie: admin });
  assert.match(r.text, /备注：<br>密码重置：&lt;b&gt;reset&lt;\/b&gt;&amp;&#39;/);
});

test('the assignment form offers every live role, user and group, in ID order, as text', async () => {
  sqlite(s.dir, `
    insert into roles (created_at, updated_at, role_name, role_py_name) values
      (${NOW}, ${NOW}, 'Dev <b>', 'dev'), (${NOW}, ${NOW}, 'Gone', 'gone'), (${NOW}, ${NOW}, 'Ops', 'ops"x');
    update roles set deleted_at = ${NOW} where role_py_name = 'gone';
    insert into groups (created_at, updated_at, group_pid, group_name, group_py_name) values
      (${NOW}, ${NOW}, 0, 'Team </script>', 'team'), (${NOW}, ${NOW}, 1, 'Sub', 'sub');`);
  const r = await s.request('/user/manager_user_group_role_add', { cookie: admin });
  const options = (name) => {
    const select = r.text.match(new RegExp(`<select name="${name}"[^>]*>([\\s\\S]*?)</select>`))[1];
    return [...select.matchAll(/<option value="([^"]*)">([^<]*)<\/option>/g)].map((m) => [m[1], m[2]]);
  };
  assert.deepEqual(options('role_id'), [['', '请选择或搜索'], ['1', 'Dev &lt;b&gt; - dev'], ['3', 'Ops - ops&quot;x']]);
  assert.deepEqual(options('user_id'), [['', '请选择或搜索'], ['1', 'admin'], ['2', 'plain']]);
  assert.deepEqual(options('group_id'), [['', '请选择或搜索'], ['1', 'Team &lt;/script&gt;'], ['2', 'Sub']]);
});
