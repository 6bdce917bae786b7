// The HTTP frame: not-found answers, trailing-slash redirects, the cross-origin policy,
// static files, unreadable requests, the body limit, 100-continue, the headers every answer
// carries and failure recovery.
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

/**
 * Sends raw bytes (or runs `async (seen, socket) => ...` steps between them) and resolves
 * everything the server wrote until it closed, or after 10 s with closed false. With
 * allowHalfOpen the client's side stays open after the server ends its own.
 */
function rawExchange(chunks, { allowHalfOpen = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ port: s.port, host: '127.0.0.1', allowHalfOpen });
    let data = '';
    socket.on('data', (d) => { data += d; });
    socket.on('close', () => resolve({ data, closed: true }));
    socket.on('error', (e) => (['ECONNRESET', 'EPIPE'].includes(e.code) ? resolve({ data, closed: true }) : reject(e)));
    socket.setTimeout(10000, () => { socket.destroy(); resolve({ data, closed: false }); });
    socket.on('connect', async () => {
      for (const chunk of chunks) {
        if (typeof chunk === 'function') await chunk(() => data, socket);
        else socket.write(chunk);
      }
    });
  });
}

test('requests that are not HTTP get 400 and the connection closes; a head over 16 KiB gets 431', async () => {
  const cases = [
    ['no blank between method and target', 'GET/ HTTP/1.1\r\nHost: x\r\n\r\n', 400],
    ['a header line without a colon', 'GET / HTTP/1.1\r\nHost x\r\n\r\n', 400],
    ['an unknown HTTP version', 'GET / HTTP/9.1\r\nHost: x\r\n\r\n', 400],
    ['a length that is no number', 'POST /api/user/login HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n', 400],
    ['two different lengths', 'POST /api/user/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}', 400],
    ['a chunk size that is no number', 'POST /api/user/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n', 400],
    ['an unknown transfer coding', 'POST /api/user/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: rot13\r\n\r\n', 400],
    ['a control character in a header value', 'GET / HTTP/1.1\r\nHost: x\r\nX-A: a\x01b\r\n\r\n', 400],
    ['a 20 KiB cookie', `GET / HTTP/1.1\r\nHost: x\r\nCookie: a=${'c'.repeat(20 * 1024)}\r\n\r\n`, 431],
    ['a 20 KiB target', `GET /${'p'.repeat(20 * 1024)} HTTP/1.1\r\nHost: x\r\n\r\n`, 431],
  ];
  for (const [name, text, status] of cases) {
    const { data, closed } = await rawExchange([text]);
    assert.match(data, new RegExp(`^HTTP/1\\.1 ${status} `), name);
    assert.match(data, /\r\nConnection: close\r\n/i, name);
    assert.ok(closed, `${name}: the connection stays open`);
  }
  const ok = await s.request('/user/login');
  assert.equal(ok.status, 200);
});

test('Expect: 100-continue is answered before the body is sent; an oversized or unknown expectation is refused at once', async () => {
  const body = JSON.stringify({ username: 'admin', password: 'admin-pw' });
  const head = (length, expect = '100-continue') => `POST /api/user/login HTTP/1.1\r\nHost: x\r\nContent-Length: ${length}\r\nExpect: ${expect}\r\nConnection: close\r\n\r\n`;
  // The body goes out only after the interim answer arrived, as a client that waits would do.
  const waitFor = (pattern) => async (seen) => {
    for (let i = 0; i < 200 && !pattern.test(seen()); i++) await new Promise((r) => setTimeout(r, 25));
  };
  let { data } = await rawExchange([head(Buffer.byteLength(body)), waitFor(/100 Continue/), body]);
  assert.match(data, /^HTTP\/1\.1 100 Continue\r\n\r\nHTTP\/1\.1 200 OK\r\n/);
  assert.match(data, /用户登录成功/);

  ({ data } = await rawExchange([head(2 * 1024 * 1024)]));
  assert.match(data, /^HTTP\/1\.1 413 /);
  assert.doesNotMatch(data, /100 Continue/);

  ({ data } = await rawExchange([head(2, 'something-else')]));
  assert.match(data, /^HTTP\/1\.1 417 /);
});

test('every answer says nosniff and same-origin frames only; all but static files say no-store', async () => {
  const cookie = await s.login();
  const answers = {
    page: await s.request('/user/login'),
    json: await s.request('/api/user/get_current_login_info', { cookie }),
    'not found': await s.request('/no/such/page'),
    redirect: await s.request('/user/login/'),
    'refused write': await s.request('/api/user/login', { headers: { origin: 'http://evil.example' }, body: {} }),
    static: await s.request('/static/jquery-3.7.1.min.js'),
    'static 404': await s.request('/static/missing.js'),
  };
  for (const [name, r] of Object.entries(answers)) {
    assert.equal(r.headers.get('x-content-type-options'), 'nosniff', name);
    assert.equal(r.headers.get('x-frame-options'), 'SAMEORIGIN', name);
    assert.equal(r.headers.get('content-security-policy'), "frame-ancestors 'self'", name);
    assert.equal(r.headers.get('cache-control'), name === 'static' ? null : 'no-store', name);
  }
  assert.ok(answers.static.headers.get('last-modified'));
});

test('bodies above 1 MiB are answered 413', async () => {
  const big = 'x'.repeat(1024 * 1024 + 1);
  const r = await s.request('/api/user/login', { body: big });
  assert.equal(r.status, 413);
  const ok = await s.request('/api/user/login', { body: { username: 'admin', password: 'admin-pw' } });
  assert.equal(ok.status, 200);

  // A client that goes on sending after the refusal (and does not end its side when the
  // server ends its own) cannot keep the connection.
  const chunk = Buffer.alloc(16 * 1024, 'x');
  const { data, closed } = await rawExchange([
    `POST /api/user/login HTTP/1.1\r\nHost: x\r\nContent-Length: ${100 * 1024 * 1024}\r\n\r\n`,
    async (seen, socket) => {
      for (let i = 0; i < 150 && !socket.destroyed; i++) {
        socket.write(chunk);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
  ], { allowHalfOpen: true });
  assert.match(data, /^HTTP\/1\.1 413 /);
  assert.ok(closed, 'the connection stays open while the client sends');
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
