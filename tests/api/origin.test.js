// Writes that another origin's page sends are refused before anything runs: what decides is
// the Origin header against the request's own Host (another port of the same host is another
// origin), or, without Origin, Sec-Fetch-Site. Scripts that send neither still write, and so
// do the pages, whatever content type they declare.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, sqlite } = require('../support/server');

let s;
let cookie;
test.before(async () => {
  s = await startServer();
  cookie = await s.login();
});
test.after(async () => { await s.stop(); });

const stored = (name) => JSON.parse(sqlite(s.dir, `select count(*) as n from users where user_name = '${name}'`))[0].n;

// [case, request headers (given the server's host:port), whether the write goes through]
const cases = [
  ['no Origin, no Sec-Fetch-Site (a script)', () => ({}), true],
  ['same origin', (h) => ({ origin: `http://${h}` }), true],
  ['same origin, text/plain body', (h) => ({ origin: `http://${h}`, 'content-type': 'text/plain' }), true],
  ['same origin, form content type (what the pages send)', (h) => ({ origin: `http://${h}`, 'content-type': 'application/x-www-form-urlencoded; charset=UTF-8' }), true],
  ['same origin through a TLS proxy (https, Host without port)', () => ({ host: 'tarn.example', origin: 'https://tarn.example' }), true],
  ['same origin, default port written out', () => ({ host: 'tarn.example', origin: 'http://tarn.example:80' }), true],
  ['host in other letter case', (h) => ({ origin: `http://${h.toUpperCase()}` }), true],
  ['Sec-Fetch-Site same-origin', () => ({ 'sec-fetch-site': 'same-origin' }), true],
  ['Sec-Fetch-Site none (typed address, bookmark)', () => ({ 'sec-fetch-site': 'none' }), true],
  ['another port of the same host', (h) => ({ origin: `http://127.0.0.1:${Number(h.split(':')[1]) + 1}` }), false],
  ['another host', (h) => ({ origin: `http://evil.example:${h.split(':')[1]}` }), false],
  ['localhost for 127.0.0.1', (h) => ({ origin: `http://localhost:${h.split(':')[1]}` }), false],
  ['Origin null (sandboxed frame, data: page)', () => ({ origin: 'null' }), false],
  ['Origin with a path (not an origin)', (h) => ({ origin: `http://${h}/` }), false],
  ['another scheme', (h) => ({ origin: `ftp://${h}` }), false],
  ['https on a plain port (443 is not the Host port)', () => ({ host: 'tarn.example:80', origin: 'https://tarn.example' }), false],
  ['Host without port, Origin on another port', () => ({ host: 'tarn.example', origin: 'http://tarn.example:8080' }), false],
  ['a second Origin header from elsewhere', (h) => ({ origin: [`http://${h}`, 'http://evil.example'] }), false],
  ['Sec-Fetch-Site cross-site', () => ({ 'sec-fetch-site': 'cross-site' }), false],
  ['Sec-Fetch-Site same-site (another port)', () => ({ 'sec-fetch-site': 'same-site' }), false],
  ['text/plain form from another port', (h) => ({ origin: `http://127.0.0.1:${Number(h.split(':')[1]) + 1}`, 'content-type': 'text/plain', 'sec-fetch-site': 'same-site', 'sec-fetch-mode': 'navigate' }), false],
  ['no-cors fetch from another port', (h) => ({ origin: `http://127.0.0.1:${Number(h.split(':')[1]) + 1}`, 'content-type': 'text/plain;charset=UTF-8', 'sec-fetch-site': 'same-site', 'sec-fetch-mode': 'no-cors' }), false],
];

test('state-changing requests: refused with 403 from other origins and nothing stored; allowed otherwise', async () => {
  const host = `127.0.0.1:${s.port}`;
  for (const [i, [name, headersFor, allowed]] of cases.entries()) {
    const user = `origin_case_${i}`;
    const r = await s.request('/api/user/add_user', { cookie, headers: headersFor(host), body: { ID: 0, user_name: user, password: 'p', is_admin: true } });
    if (allowed) {
      assert.equal(r.status, 200, name);
      assert.equal(r.json?.data, '更新成功！', `${name}: ${r.text}`);
      assert.equal(stored(user), 1, name);
    } else {
      assert.equal(r.status, 403, name);
      assert.equal(r.text, '403 cross-origin request refused', name);
      assert.equal(stored(user), 0, name);
    }
  }
});

test('a refused write runs nothing: no sign-in, no cookie, and the same for paths that do not exist', async () => {
  const other = { origin: 'http://evil.example' };
  const login = await s.request('/api/user/login', { headers: other, body: { username: 'admin', password: 'admin-pw' } });
  assert.equal(login.status, 403);
  assert.equal(login.setCookies.length, 0);
  const missing = await s.request('/no/such/route', { method: 'PUT', headers: other, body: '' });
  assert.equal(missing.status, 403);
});

test('reads from other origins still work; a preflight still gets its 204, the write after it does not', async () => {
  const other = { origin: 'http://127.0.0.1:1' };
  const read = await s.request('/api/user/get_current_login_info', { cookie, headers: other });
  assert.equal(read.status, 200);
  assert.equal(read.json.data.user_name, 'admin');
  const head = await s.request('/static/jquery-3.7.1.min.js', { method: 'HEAD', headers: other });
  assert.equal(head.status, 200);

  const preflight = await s.request('/api/user/add_user', { method: 'OPTIONS', headers: { ...other, 'access-control-request-method': 'POST' } });
  assert.equal(preflight.status, 204);
  const write = await s.request('/api/user/add_user', { cookie, headers: { ...other, 'content-type': 'application/json' }, body: { ID: 0, user_name: 'after_preflight', password: 'p' } });
  assert.equal(write.status, 403);
  assert.equal(stored('after_preflight'), 0);
});
