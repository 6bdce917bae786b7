// Envelope, session cookie, guards, sign-in, sign-out and the own profile, through HTTP.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

let s;
test.before(async () => { s = await startServer(); });
test.after(async () => { await s.stop(); });

const TIME = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/;

test('sign-in answers the envelope byte for byte and sets the session cookie', async () => {
  const r = await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } });
  assert.equal(r.status, 200);
  assert.equal(r.headers.get('content-type'), 'application/json; charset=utf-8');
  const m = r.text.match(/^\{"code":200,"msg":"","data":"用户登录成功","time":"([^"]+)"\}\n$/);
  assert.ok(m, r.text);
  assert.match(m[1], TIME);
  assert.equal(r.setCookies.length, 1);
  const attrs = r.setCookies[0].split('; ');
  assert.match(attrs[0], /^tarnsession=[A-Za-z0-9_-]+=*$/);
  assert.ok(attrs.includes('Path=/'));
  assert.ok(attrs.includes('Max-Age=86400'));
  assert.ok(attrs.includes('HttpOnly'));
  assert.ok(attrs.includes('SameSite=Lax'));
  assert.ok(attrs.some((a) => /^Expires=\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} GMT$/.test(a)));
  assert.ok(!attrs.some((a) => /^(Secure|Domain)/i.test(a)));
  assert.ok(r.setCookies[0].length < 4200);
});

test('sign-in failures', async () => {
  const cases = [
    [{ username: 'nobody', password: 'admin-pw' }, '用户名错误！'],
    [{ username: 'Admin', password: 'admin-pw' }, '用户名错误！'],
    [{ username: '', password: '' }, '用户名错误！'],
    [{ username: 'admin', password: 'ADMIN-PW' }, '用户密码错误！'],
    [{ username: 'admin', password: 'admin-pw ' }, '用户密码错误！'],
    [{ username: 'admin', password: 5 }, '用户密码错误！'],
  ];
  for (const [body, msg] of cases) {
    const r = await s.request('/api/user/login', { body });
    assert.equal(r.json.code, -1, JSON.stringify(body));
    assert.equal(r.json.msg, msg, JSON.stringify(body));
    assert.equal(r.json.data, '');
    assert.equal(r.setCookies.length, 0);
  }
  const notJson = await s.request('/api/user/login', { body: 'username=admin&password=admin-pw', headers: { 'content-type': 'application/x-www-form-urlencoded' } });
  assert.equal(notJson.status, 400);
  assert.equal(notJson.json.msg, '用户名错误！');
  // A form-typed body that holds JSON is read as JSON.
  const formTyped = await s.request('/api/user/login', { body: JSON.stringify({ username: 'admin', password: 'admin-pw' }), headers: { 'content-type': 'application/x-www-form-urlencoded; charset=UTF-8' } });
  assert.equal(formTyped.json.code, 200);
});

test('flags play no part in sign-in; an empty stored password signs in with an empty one', async () => {
  sqlite(s.dir, "insert into users (created_at, updated_at, user_name, password, is_auth, is_delete, is_admin) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','blank','',0,1,0)");
  const r = await s.request('/api/user/login', { body: { username: 'blank', password: '' } });
  assert.equal(r.json.code, 200);
});

test('the current-account read never carries a password', async () => {
  const anon = await s.request('/api/user/get_current_login_info');
  assert.equal(anon.json.code, 200);
  assert.deepEqual(Object.keys(anon.json.data), ['ID', 'CreatedAt', 'UpdatedAt', 'DeletedAt', 'user_name', 'password', 'user_nick_name', 'user_real_name', 'user_mail', 'user_avator', 'user_desc', 'is_auth', 'is_delete', 'is_admin']);
  assert.equal(anon.json.data.user_name, '');
  assert.equal(anon.json.data.ID, 0);
  assert.equal(anon.json.data.DeletedAt, null);

  const cookie = await s.login();
  const me = await s.request('/api/user/get_current_login_info', { cookie });
  assert.equal(me.json.data.user_name, 'admin');
  assert.equal(me.json.data.password, '');
  assert.equal(me.json.data.is_admin, true);
  assert.doesNotMatch(me.text, /admin-pw/);
  assert.doesNotMatch(s.stdout() + s.stderr(), /admin-pw/);
});

test('tampered, foreign or garbage cookies count as signed out', async () => {
  const cookie = await s.login();
  const value = cookie.split('=')[1];
  const flipped = value.slice(0, 20) + (value[20] === 'A' ? 'B' : 'A') + value.slice(21);
  for (const bad of [`tarnsession=${flipped}`, 'tarnsession=garbage', 'tarnsession=']) {
    const r = await s.request('/api/user/get_current_login_info', { cookie: bad });
    assert.equal(r.json.data.user_name, '', bad);
  }
  assert.match(s.stderr(), /tarnsession/);
});

test('sign-out empties the session and ends it: a copy of the cookie taken before is refused', async () => {
  const cookie = await s.login();
  const out = await s.request('/api/user/logout', { cookie });
  assert.equal(out.status, 302);
  assert.equal(out.headers.get('location'), '/');
  assert.ok(out.cookie);
  const after = await s.request('/api/user/get_current_login_info', { cookie: out.cookie });
  assert.equal(after.json.data.user_name, '');
  const replay = await s.request('/api/user/get_current_login_info', { cookie });
  assert.equal(replay.json.data.user_name, '');
  const anonymous = await s.request('/api/user/logout');
  assert.equal(anonymous.status, 302);
});

test('the cookie carries no account data: its length grows neither with the record nor with the password', async () => {
  const long = 'p'.repeat(1000);
  sqlite(s.dir, `insert into users (created_at, updated_at, user_name, password, user_desc) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','big','${long}','${'d'.repeat(5000)}'), ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','tiny','p','')`);
  const big = await s.login('big', long);
  const tiny = await s.login('tiny', 'p');
  assert.equal(big.length, tiny.length);
  assert.ok(big.length < 300, big);
  // A record larger than a cookie could hold stays signed in.
  assert.equal((await s.request('/api/user/get_current_login_info', { cookie: big })).json.data.user_desc, 'd'.repeat(5000));
});

test('own profile change: checks in order, cannot clear fields; a new password ends the other sessions', async () => {
  sqlite(s.dir, "insert into users (created_at, updated_at, user_name, password, user_mail, user_nick_name) values ('2024-01-01 00:00:00+00:00','2024-01-01 00:00:00+00:00','pat','old-pw','pat@x','Pat')");
  const cookie = await s.login('pat', 'old-pw');
  const other = await s.login('pat', 'old-pw');
  const change = (body, c = cookie) => s.request('/api/user/update_current_login_info', { body, cookie: c });
  const me = async (c) => (await s.request('/api/user/get_current_login_info', { cookie: c })).json.data.user_name;

  assert.equal((await change({ password: 'wrong' })).json.msg, '用户原始密码输入错误！');
  assert.equal((await change({ password: 'old-pw', new_password: 'n1', new_ok_password: '' })).json.msg, '输入的两次密码不一致！');
  assert.equal((await change({ password: 'old-pw', new_password: 'n1', new_ok_password: 'n2' })).json.msg, '输入的两次密码不一致！');
  const row = () => JSON.parse(sqlite(s.dir, "select password, user_mail, user_nick_name, user_real_name, user_name, is_admin from users where user_name='pat'"))[0];
  assert.equal(row().password, 'old-pw');

  const ok = await change({ password: 'old-pw', new_password: '', new_ok_password: '', user_mail: '', user_nick_name: 'Patty', user_real_name: 'Pat Q', user_name: 'renamed', is_admin: 'true' });
  assert.equal(ok.json.code, 200);
  assert.equal(ok.json.data, '用户信息修改成功！');
  assert.deepEqual(row(), { password: 'old-pw', user_mail: 'pat@x', user_nick_name: 'Patty', user_real_name: 'Pat Q', user_name: 'pat', is_admin: 0 });
  // Without a new password no session ends, and the change shows at once.
  assert.equal(ok.setCookies.length, 0);
  assert.deepEqual([await me(cookie), await me(other)], ['pat', 'pat']);
  assert.equal((await s.request('/api/user/get_current_login_info', { cookie })).json.data.user_nick_name, 'Patty');

  const renewed = await change({ password: 'old-pw', new_password: 'n3', new_ok_password: 'n3' });
  assert.equal(renewed.json.code, 200);
  assert.equal(row().password, 'n3');
  // The changing session goes on under the cookie it was given; every other one has ended.
  assert.equal(renewed.setCookies.length, 1);
  assert.deepEqual([await me(renewed.cookie), await me(cookie), await me(other)], ['pat', '', '']);
  assert.equal((await change({ password: 'n3', user_mail: 'new@x' }, renewed.cookie)).json.code, 200);
});

test('profile change without a signed-in user', async () => {
  let r = await s.request('/api/user/update_current_login_info', { body: { password: 'x' } });
  assert.equal(r.json.msg, '用户原始密码输入错误！');
  r = await s.request('/api/user/update_current_login_info', { body: { password: '' } });
  assert.equal(r.json.msg, '用户信息修改错误');
});

test('debug mode writes the guard and session lines, never the password', async () => {
  const d = await startServer({ debug: 'true' });
  try {
    await d.request('/');
    const cookie = await d.login();
    await d.request('/api/user/get_current_login_info', { cookie });
    await new Promise((r) => setTimeout(r, 100));
    const out = d.stdout();
    assert.match(out, /检测用户是否登录\.{19}1\n请求地址： \/\n/);
    assert.match(out, /通过session获取到的数据： <nil>/);
    assert.match(out, /通过session获取到的数据： \{.*"user_name":"admin".*"password":"".*\}/);
    assert.match(out, /SELECT/i);
    assert.doesNotMatch(out + d.stderr(), /admin-pw/);
  } finally {
    await d.stop();
  }
});
