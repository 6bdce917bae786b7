// Browsing a project's tree through a real svnserve with the signed-in user's own
// credentials: what svnserve grants is what the tree shows, and nothing else is listed.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, sqlite } = require('../support/server');
const { makeSvnRoot, startSvnserve, svn } = require('../support/svn');

let s;
let admin;
let svnserve;
let root;
const users = { reader: 'r-pw', outsider: 'o-pw' };
const rows = (sql) => JSON.parse(sqlite(s.dir, sql) || '[]');

test.before(async () => {
  s = await startServer();
  admin = await s.login();
  const post = (p, body) => s.request(p, { cookie: admin, body }).then((r) => r.json);
  root = makeSvnRoot();
  svnserve = await startSvnserve(root.dir);
  await post('/api/repos/add_repos', { repo_name: 'r', repo_svn_addr: svnserve.url, repo_linux_dir: root.dir, repo_conf_dir: root.conf });
  await post('/api/repos/add_repos_ptoject', { repo_id: '1', proj_name: 'web', proj_desc: 'd' });
  for (const [name, password] of Object.entries(users)) await post('/api/user/add_user', { ID: 0, user_name: name, password });
  const reader = rows("select id from users where user_name = 'reader'")[0].id;
  await post('/api/repos/add_project_acl', { proj_id: '1', proj_path: '/', user_id: String(reader), role_id: '', acl_name: 'rw' });
  assert.equal((await post('/api/repos/sync_repo_acl_to_local', { id: '1' })).code, 200);
  // Content committed by the reader: names with blanks, "#", "%", "@", "&", "+" and non-Latin letters.
  const wc = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-wc-'));
  fs.mkdirSync(path.join(wc, 'dir 名 #%41'));
  fs.mkdirSync(path.join(wc, 'empty'));
  fs.writeFileSync(path.join(wc, 'dir 名 #%41', 'a@b &+.txt'), 'inner\n');
  fs.writeFileSync(path.join(wc, 'top.txt'), 'top\n');
  const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join('\n') + '\n';
  fs.writeFileSync(path.join(wc, 'dir 名 #%41', 'long.txt'), lines(10001));
  fs.writeFileSync(path.join(wc, 'dir 名 #%41', 'exact.txt'), lines(10000));
  fs.writeFileSync(path.join(wc, 'dir 名 #%41', 'markup.html'), '<b id="x">bold</b> &amp; <script>window.__xss=1</script>\nlast line without feed');
  const imported = await svn(['import', '-m', 'first', wc, `${svnserve.url}/web`], { user: 'reader', password: users.reader });
  assert.equal(imported.code, 0, imported.stderr);
  // A second revision of top.txt, for the comparison.
  const co = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-co-'));
  assert.equal((await svn(['checkout', `${svnserve.url}/web`, co], { user: 'reader', password: users.reader })).code, 0);
  fs.writeFileSync(path.join(co, 'top.txt'), 'top changed\n');
  assert.equal((await svn(['commit', '-m', 'second', co], { user: 'reader', password: users.reader })).code, 0);
});
test.after(async () => {
  if (svnserve) await svnserve.stop();
  if (s) await s.stop();
});

test('the top level and every unfolded level list what svnserve grants the user', async () => {
  const cookie = await s.login('reader', users.reader);
  const top = (await s.request('/api/repos/list_root_dir?id=1', { cookie })).json;
  assert.deepEqual([top.code, top.count], [0, 0]);
  const base = `${svnserve.url}/web`;
  assert.deepEqual(top.data.map((n) => [n.name, n.id, n.pid, n.isParent, n.version, n.update_user_name]), [
    ['dir 名 #%41/', `${base}/dir 名 #%41/`, base, true, '1', 'reader'],
    ['empty/', `${base}/empty/`, base, true, '1', 'reader'],
    ['top.txt', `${base}/top.txt`, base, undefined, '2', 'reader'],
  ]);
  assert.match(top.data[2].utime, /^ \w{3} [ \d]\d \d\d:\d\d$/);

  const child = async (address) => (await s.request('/api/repos/list_root_dir_child', { cookie, body: { svn_addr: address } })).json;
  const inner = await child(top.data[0].id);
  assert.equal(inner.code, 200);
  assert.deepEqual(inner.data.map((n) => [n.name, n.id]), [['a@b &+.txt', `${base}/dir 名 #%41/a@b &+.txt`],
    ['exact.txt', `${base}/dir 名 #%41/exact.txt`], ['long.txt', `${base}/dir 名 #%41/long.txt`], ['markup.html', `${base}/dir 名 #%41/markup.html`]]);
  const empty = await child(top.data[1].id);
  assert.deepEqual([empty.code, empty.data], [200, null]);
});

test('no access, bad addresses and missing projects answer their failures without listing anything', async () => {
  const outsider = await s.login('outsider', users.outsider);
  const reader = await s.login('reader', users.reader);
  const top = (await s.request('/api/repos/list_root_dir?id=1', { cookie: outsider })).json;
  assert.deepEqual([top.code, top.msg], [-1, '你没有权限访问或没有数据了']);

  for (const address of [`file://${root.dir}/web`, 'svn://127.0.0.2:1/web', `${svnserve.url}/web/../other`, `${svnserve.url}`,
    `${svnserve.url}/web/missing`, '--version', '']) {
    const r = (await s.request('/api/repos/list_root_dir_child', { cookie: reader, body: { svn_addr: address } })).json;
    assert.deepEqual([r.code, r.msg], [-1, '你没有权限访问或没有数据了'], address);
  }
  for (const body of [{}, 'not json', { other: 'x' }]) {
    const r = (await s.request('/api/repos/list_root_dir_child', { cookie: reader, body })).json;
    assert.deepEqual([r.code, r.msg], [-1, '获取数据错误'], JSON.stringify(body));
  }
  for (const query of ['', '?id=-1', '?id=999', '?id=abc']) {
    const r = await s.request(`/api/repos/list_root_dir${query}`, { cookie: reader });
    assert.match(r.headers.get('content-type'), /^text\/html/, query);
  }
  assert.equal((await s.request('/api/repos/list_root_dir?id=1')).json.code, 201);
});

/** The text of the page's first <pre> block, unescaped as a browser would read it. */
function pre(html) {
  const m = html.match(/<pre class="file-contents">([\s\S]*?)<\/pre>/);
  if (!m) return undefined;
  return m[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
}

test('file content: the first 10,000 lines as text, markup included; failures give the failure text', async () => {
  const reader = await s.login('reader', users.reader);
  const outsider = await s.login('outsider', users.outsider);
  const base = `${svnserve.url}/web`;
  const look = (address, cookie = reader) => s.request(`/repos/look_file_content?id=${encodeURIComponent(address)}`, { cookie });

  assert.equal(pre((await look(`${base}/dir 名 #%41/a@b &+.txt`)).text), 'inner\n');
  const long = pre((await look(`${base}/dir 名 #%41/long.txt`)).text);
  assert.equal(long.split('\n').length, 10001, 'ten thousand lines and their feeds');
  assert.ok(long.endsWith('line 10000\n'));
  const exact = pre((await look(`${base}/dir 名 #%41/exact.txt`)).text);
  assert.equal(exact, long, 'a file of exactly ten thousand lines is shown whole, like the first ten thousand of a longer one');
  const markup = await look(`${base}/dir 名 #%41/markup.html`);
  assert.equal(pre(markup.text), '<b id="x">bold</b> &amp; <script>window.__xss=1</script>\nlast line without feed');
  assert.doesNotMatch(markup.text, /<b id="x">/);

  for (const [address, cookie] of [[`${base}/top.txt`, outsider], [`${base}/missing.txt`, reader], [`${base}/empty/`, reader],
    [`file://${root.dir}/web/top.txt`, reader], ['svn://127.0.0.2:1/web/top.txt', reader]]) {
    assert.equal(pre((await look(address, cookie)).text), '!!文件读取错误!!', address);
  }
  for (const query of ['', '?id=']) {
    assert.doesNotMatch((await s.request(`/repos/look_file_content${query}`, { cookie: reader })).text, /file-contents/, query);
  }
});

test('comparison: two revisions side by side, revisions checked, failures give the failure text', async () => {
  const reader = await s.login('reader', users.reader);
  const outsider = await s.login('outsider', users.outsider);
  const file = encodeURIComponent(`${svnserve.url}/web/top.txt`);
  const diff = await s.request(`/repos/look_version_diff?cv=1&tv=2&id=${file}`, { cookie: reader });
  const text = pre(diff.text);
  assert.match(text, /^top\s+\|\s+top changed$/m);
  assert.match(diff.text, /id="cv" class="layui-input" value="1"/);
  assert.match(diff.text, /id="tv" class="layui-input" value="2"/);
  assert.equal(pre((await s.request(`/repos/look_version_diff?cv=2&tv=2&id=${file}`, { cookie: reader })).text), '');
  assert.equal(pre((await s.request(`/repos/look_version_diff?cv=2&tv=1&id=${file}`, { cookie: outsider })).text), '!!文件比较错误!!');
  assert.equal(pre((await s.request(`/repos/look_version_diff?cv=9&tv=1&id=${file}`, { cookie: reader })).text), '!!文件比较错误!!');
  for (const query of ['cv=0&tv=1', 'cv=-3&tv=1', 'cv=abc&tv=1', 'cv=2', 'tv=1', 'cv=2&tv=1.5']) {
    const r = await s.request(`/repos/look_version_diff?${query}&id=${file}`, { cookie: reader });
    assert.doesNotMatch(r.text, /file-contents/, query);
  }
  assert.doesNotMatch((await s.request('/repos/look_version_diff?cv=2&tv=1', { cookie: reader })).text, /file-contents/);
});

test('browsing takes the password from the account: a changed password reaches svn; the other sessions end', async () => {
  const changing = await s.login('outsider', users.outsider);
  const other = await s.login('outsider', users.outsider);
  const outsider = rows("select id from users where user_name = 'outsider'")[0].id;
  await s.request('/api/repos/add_project_acl', { cookie: admin, body: { proj_id: '1', proj_path: '/', user_id: String(outsider), role_id: '', acl_name: 'r' } });
  assert.equal((await s.request('/api/repos/sync_repo_acl_to_local', { cookie: admin, body: { id: '1' } })).json.code, 200);
  assert.equal((await s.request('/api/repos/list_root_dir?id=1', { cookie: changing })).json.code, 0, 'readable before the change');

  const changed = await s.request('/api/user/update_current_login_info', { cookie: changing, body: { password: users.outsider, new_password: 'o-pw-2', new_ok_password: 'o-pw-2' } });
  assert.equal(changed.json.code, 200);
  const cookie = changed.cookie;
  assert.equal((await s.request('/api/repos/list_root_dir?id=1', { cookie: other })).json.code, 201);

  // svnserve still holds the old password: the session gets the failure texts, not svn's own.
  const base = `${svnserve.url}/web`;
  const file = encodeURIComponent(`${base}/top.txt`);
  const top = (await s.request('/api/repos/list_root_dir?id=1', { cookie })).text;
  assert.equal(JSON.parse(top).msg, '你没有权限访问或没有数据了');
  const child = (await s.request('/api/repos/list_root_dir_child', { cookie, body: { svn_addr: base } })).text;
  assert.equal(JSON.parse(child).msg, '你没有权限访问或没有数据了');
  assert.equal(pre((await s.request(`/repos/look_file_content?id=${file}`, { cookie })).text), '!!文件读取错误!!');
  assert.equal(pre((await s.request(`/repos/look_version_diff?cv=1&tv=2&id=${file}`, { cookie })).text), '!!文件比较错误!!');
  for (const answer of [top, child]) assert.doesNotMatch(answer, /E\d{6}|svn: |Authentication|authori[sz]/i);

  // Once the access files carry the new password, the same session browses with it.
  assert.equal((await s.request('/api/repos/sync_repo_acl_to_local', { cookie: admin, body: { id: '1' } })).json.code, 200);
  assert.equal((await s.request('/api/repos/list_root_dir?id=1', { cookie })).json.code, 0);
  assert.equal(pre((await s.request(`/repos/look_file_content?id=${file}`, { cookie })).text), 'top changed\n');
  users.outsider = 'o-pw-2';
});

test('the tree page carries its project; without one it is the not-found page', async () => {
  const reader = await s.login('reader', users.reader);
  assert.match((await s.request('/repos/look_repo_project?id=1', { cookie: reader })).text, /var projectId = "1";/);
  assert.doesNotMatch((await s.request('/repos/look_repo_project', { cookie: reader })).text, /projectId/);
  assert.equal((await s.request('/repos/look_repo_project?id=1')).status, 302);
});
