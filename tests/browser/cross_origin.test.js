// Cross-site request forgery in a real browser: a page on another port of the same host
// (same site, so the SameSite=Lax cookie rides along) tries to create an administrator with
// an auto-submitted text/plain form whose body is JSON, and with a no-cors fetch that sends
// the cookie. Neither may store anything, while the pages' own requests keep working.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startServer, sqlite } = require('../support/server');
const { launch, openContext, eventually } = require('./support');

let s;
let browser;
let attacker;
let attackerUrl;

// The text/plain form sends "name=value": the name opens a JSON object and the value's "="
// lands inside a string, so the body parses as JSON.
function attackPage(target) {
  const payload = (name) => JSON.stringify({ ID: 0, user_name: name, password: 'p', is_admin: true, pad: '' }).slice(0, -2);
  return `<!doctype html><html><body>
<script>
  fetch(${JSON.stringify(target)}, { method: 'POST', mode: 'no-cors', credentials: 'include',
    headers: { 'Content-Type': 'text/plain' }, body: ${JSON.stringify(JSON.stringify({ ID: 0, user_name: 'csrf_fetch', password: 'p', is_admin: true }))} })
    .finally(() => document.forms[0].submit());
</script>
<form method="post" enctype="text/plain" action=${JSON.stringify(target)}>
  <input type="hidden" name='${payload('csrf_form')}' value='"}'>
</form></body></html>`;
}

test.before(async () => {
  [s, browser] = await Promise.all([startServer(), launch()]);
  attacker = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(attackPage(`${s.url}/api/user/add_user`));
  });
  await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
  attackerUrl = `http://127.0.0.1:${attacker.address().port}/`;
});
test.after(async () => {
  await browser?.close();
  await new Promise((resolve) => (attacker ? attacker.close(resolve) : resolve()));
  await s?.stop();
});

const count = (name) => JSON.parse(sqlite(s.dir, `select count(*) as n from users where user_name = '${name}'`))[0].n;
const refusedWrites = () => (s.stdout().match(/\| 403 \|.*POST +"\/api\/user\/add_user"/g) || []).length;

test('a page on another port cannot create an account with a signed-in administrator\'s cookie', async () => {
  const cookie = await s.login();
  const { context, page } = await openContext(browser, s, cookie);
  try {
    await page.goto(attackerUrl);
    // The form's navigation ends on the server's refusal; the fetch's answer is opaque, so
    // both are counted in the access log.
    await page.waitForURL(`${s.url}/api/user/add_user`);
    assert.equal((await page.textContent('body')).trim(), '403 cross-origin request refused');
    await eventually(refusedWrites, 2);
    assert.equal(count('csrf_form'), 0);
    assert.equal(count('csrf_fetch'), 0);

    // The same session still writes from the server's own pages.
    await page.goto(`${s.url}/user/login`);
    const own = await page.evaluate(async () => {
      const r = await fetch('/api/user/add_user', { method: 'POST', headers: { 'Content-Type': 'text/plain' },
        body: JSON.stringify({ ID: 0, user_name: 'own_page', password: 'p' }) });
      return r.json();
    });
    assert.equal(own.data, '更新成功！');
    assert.equal(count('own_page'), 1);
  } finally {
    await context.close();
  }
});
