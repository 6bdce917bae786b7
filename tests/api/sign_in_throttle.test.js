// Sign-in slows down after repeated failures, per user name and per client address, with its
// messages unchanged. Nothing here measures time: each case fires a throttled attempt and
// then one that should run at once, and asserts the order in which their answers come back
// (the throttled one waits for seconds, the other for milliseconds).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer } = require('../support/server');

let s;
test.beforeEach(async () => { s = await startServer(); });
test.afterEach(async () => { await s?.stop(); });

let finished = [];
/** A sign-in from client address `from` (127.0.0.x); resolves its message and notes when it ended. */
function attempt(label, username, password, from = '127.0.0.1') {
  return s.request('/api/user/login', { body: { username, password }, localAddress: from }).then((r) => {
    finished.push(label);
    return r.json.code === 200 ? 'ok' : r.json.msg;
  });
}
const everyone = (attempts) => Promise.all(attempts);
/** Asserts that every answer labelled with prefix `early` came before the last one labelled `late`. */
function before(early, late) {
  const last = (prefix) => Math.max(...finished.map((label, i) => (label.startsWith(prefix) ? i : -1)));
  assert.ok(last(early) >= 0 && last(early) < last(late), `${early} answered before the last ${late}: ${finished}`);
}

test.beforeEach(() => { finished = []; });

test('one name: from the fourth failure its attempts wait, whatever address they come from', async () => {
  // Three free failures, each from an address of its own, so only the name counts.
  assert.deepEqual(await everyone([2, 3, 4].map((n) => attempt(`free${n}`, 'admin', 'wrong', `127.0.0.${n}`))),
    ['用户密码错误！', '用户密码错误！', '用户密码错误！']);
  // Four more at once are spaced out (the last one seconds later); another name is not.
  const slowed = [5, 6, 7, 8].map((n) => attempt(`slowed${n}`, 'admin', 'wrong', `127.0.0.${n}`));
  const other = attempt('other name', 'nobody', 'x', '127.0.0.9');
  assert.deepEqual(await everyone([...slowed, other]), ['用户密码错误！', '用户密码错误！', '用户密码错误！', '用户密码错误！', '用户名错误！']);
  before('other name', 'slowed');
});

test('a success clears the name\'s failures', async () => {
  // A reference name pushed far into its delays: its last attempt is answered seconds later.
  const reference = [2, 3, 4, 5, 6, 7, 8].map((n) => attempt(`ref${n}`, 'ghost', 'x', `127.0.1.${n}`));
  await everyone([2, 3, 4].map((n) => attempt(`fail${n}`, 'admin', 'wrong', `127.0.0.${n}`)));
  assert.equal(await attempt('right', 'admin', 'admin-pw', '127.0.0.5'), 'ok');
  // Cleared, four failures of the name run at once or nearly; without the clearing the fourth
  // would wait longer than the reference's last attempt.
  const again = [6, 7, 8, 9].map((n) => attempt(`again${n}`, 'admin', 'wrong', `127.0.0.${n}`));
  assert.deepEqual(await everyone(again), Array(4).fill('用户密码错误！'));
  assert.deepEqual(new Set(await everyone(reference)), new Set(['用户名错误！']));
  before('again', 'ref');
});

test('one address: after ten failures its attempts wait, a right password included; other addresses do not', async () => {
  const from = '127.0.0.2';
  assert.deepEqual(new Set(await everyone(Array.from({ length: 10 }, (_, i) => attempt(`name${i}`, `name${i}`, 'x', from)))),
    new Set(['用户名错误！']));
  // Two more are spaced out; once they are in, a right password from there waits its turn too.
  const slowed = [10, 11].map((i) => attempt(`name${i}`, `name${i}`, 'x', from));
  await Promise.race(slowed);
  const sameAddress = attempt('same address', 'admin', 'admin-pw', from);
  const otherAddress = attempt('other address', 'admin', 'admin-pw', '127.0.0.3');
  assert.deepEqual(await everyone([...slowed, sameAddress, otherAddress]), ['用户名错误！', '用户名错误！', 'ok', 'ok']);
  before('other address', 'same address');
  // That success does not clear the address: its next failure still waits.
  const stillSlowed = attempt('still slowed', 'name12', 'x', from);
  const elsewhere = attempt('elsewhere', 'name13', 'x', '127.0.0.4');
  assert.deepEqual(await everyone([stillSlowed, elsewhere]), ['用户名错误！', '用户名错误！']);
  before('elsewhere', 'still slowed');
});
