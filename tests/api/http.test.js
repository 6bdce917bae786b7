// The HTTP frame: not-found answers, trailing-slash redirects, the cross-origin policy,
// static files, the body limit and failure recovery.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startServer } = require('../support/server');

let s;
test.before(async () => { s = await startServer(); });
test.after(async () => { await s.stop(); });

test('unknown paths and wrong methods answer 404 "404 page not found"', async () => {
  for (const [method, p] of [['GET', '/no/such/page'], ['GET', '/api/user/login'], ['POST', '/api/user/logout'], ['DELETE', '/']]) {
    const r = await s.request(p, { method });
    assert.equal(r.status, 404, `${method} ${p}`);
    assert.equal(r.text, '404 page not found');
  }
});

test('a trailing slash is redirected: 301 for GET, 307 otherwise, query kept', async () => {
  let r = await s.request('/user/login/?back=/x');
  assert.equal(r.status, 301);
  assert.equal(r.headers.get('location'), '/user/login?back=/x');
  r = await s.request('/api/user/login/', { body: {} });
  assert.equal(r.status, 307);
  assert.equal(r.headers.get('location'), '/api/user/login');
});

test('cross-origin: preflights answer 204 without reaching the handler; simple requests get the allowance', async () => {
  const pre = await s.request('/api/user/login', { method: 'OPTIONS', headers: { origin: 'http://elsewhere.example', 'access-control-request-method': 'POST' } });
  assert.equal(pre.status, 204);
  assert.equal(pre.text, '');
  assert.equal(pre.headers.get('access-control-allow-origin'), '*');
  assert.equal(pre.headers.get('access-control-allow-methods'), 'GET,POST,PUT,PATCH,DELETE,HEAD,OPTIONS');
  assert.equal(pre.headers.get('access-control-allow-headers'), 'Origin,Content-Length,Content-Type');
  assert.equal(pre.headers.get('access-control-max-age'), '43200');
  assert.equal(pre.headers.get('access-control-allow-credentials'), null);
  assert.equal(pre.setCookies.length, 0);

  const simple = await s.request('/api/user/get_current_login_info', { headers: { origin: 'http://elsewhere.example' } });
  assert.equal(simple.status, 200);
  assert.equal(simple.headers.get('access-control-allow-origin'), '*');
  const same = await s.request('/api/user/get_current_login_info', { headers: { origin: s.url } });
  assert.equal(same.headers.get('access-control-allow-origin'), null);
});

test('static files: GET and HEAD serve, missing files and directories 404, no way out of ./static', async () => {
  const js = await s.request('/static/jquery-3.7.1.min.js');
  assert.equal(js.status, 200);
  assert.match(js.headers.get('content-type'), /javascript/);
  assert.match(js.text, /jQuery v3\.7\.1/);
  const head = await s.request('/static/jquery-3.7.1.min.js', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.headers.get('content-length'), String(Buffer.byteLength(js.text)));
  assert.equal(head.text, '');
  const css = await s.request('/static/layui-v2.9.20/layui/css/layui.css');
  assert.equal(css.status, 200);
  assert.match(css.headers.get('content-type'), /text\/css/);
  const notModified = await s.request('/static/jquery-3.7.1.min.js', { headers: { 'if-modified-since': js.headers.get('last-modified') } });
  assert.equal(notModified.status, 304);
  for (const p of ['/static/missing.js', '/static/', '/static/layui-v2.9.20', '/static/layui-v2.9.20/layui/']) {
    const r = await s.request(p);
    assert.equal(r.status, 404, p);
  }
  const post = await s.request('/static/jquery-3.7.1.min.js', { method: 'POST', body: '' });
  assert.equal(post.status, 404);
});

function rawRequest(text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(s.port, '127.0.0.1', () => socket.write(text));
    let data = '';
    socket.on('data', (d) => { data += d; });
    socket.on('end', () => resolve(data));
    socket.on('error', reject);
    socket.setTimeout(5000, () => { socket.destroy(); resolve(data); });
  });
}

test('paths that climb out of ./static are refused', async () => {
  for (const p of ['/static/../config/config.ini', '/static/%2e%2e/config/config.ini', '/static/..%2fconfig%2fconfig.ini', '/static/layui-v2.9.20/../../config/config.ini']) {
    const answer = await rawRequest(`GET ${p} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(answer, /^HTTP\/1\.1 404/, p);
    assert.doesNotMatch(answer, /session_hash_key/, p);
  }
});

test('bodies above 1 MiB are answered 413', async () => {
  const big = 'x'.repeat(1024 * 1024 + 1);
  const r = await s.request('/api/user/login', { body: big });
  assert.equal(r.status, 413);
  const ok = await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } });
  assert.equal(ok.status, 200);
});

test('an access-log line is written for every request', async () => {
  await s.request('/no/such/thing-logged');
  await new Promise((r) => setTimeout(r, 100));
  assert.match(s.stdout(), /404 .*GET .*"\/no\/such\/thing-logged"/);
});

test('without a database, database work answers 500 with an empty body and the server keeps serving', async () => {
  const nodb = await startServer({ db_sqlite: 'false' });
  try {
    const r = await nodb.request('/api/user/login', { body: { username: 'admin', password: 'x' } });
    assert.equal(r.status, 500);
    assert.equal(r.text, '');
    // The failure's details reach standard error; the pipe may deliver them a moment later.
    for (let i = 0; i < 40 && nodb.stderr() === ''; i++) await new Promise((r) => setTimeout(r, 25));
    assert.match(nodb.stderr(), /database is not open/);
    const page = await nodb.request('/user/login');
    assert.equal(page.status, 200);
    const file = await nodb.request('/static/jquery-3.7.1.min.js');
    assert.equal(file.status, 200);
    const again = await nodb.request('/api/user/login', { body: {} });
    assert.equal(again.status, 500);
  } finally {
    await nodb.stop();
  }
});
