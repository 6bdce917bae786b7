// Browsing against an svnserve that accepts connections and never answers: every svn child
// is stopped at the time limit and the call answers its failure text, no more children run
// at once than the configured slots, the rest of the server keeps answering meanwhile, and
// no process list ever shows the user's password.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const { startServer, freePort } = require('../support/server');
const { makeSvnRoot } = require('../support/svn');

const PASSWORD = 'pw-only-on-stdin-7Qx';

/** The svn children of process `parent` now: [{ pid, cmdline }]. */
function svnChildren(parent) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!/^Name:\s+svn$/m.test(status) || !new RegExp(`^PPid:\\s+${parent}$`, 'm').test(status)) continue;
      found.push({ pid: Number(entry), cmdline: fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0') });
    } catch { /* the process ended while it was read */ }
  }
  return found;
}

/** Whether any process's argument list holds `text`. */
function anyCommandLineHolds(text) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(text)) return true;
    } catch { /* ended */ }
  }
  return false;
}

test('a silent svnserve: calls queue in the slots, end at the time limit with their failure texts, the server keeps serving', async (t) => {
  const silent = net.createServer((socket) => socket.on('error', () => {}));
  const port = await freePort();
  await new Promise((resolve) => silent.listen(port, '127.0.0.1', resolve));
  const s = await startServer({ svn: { timeout_seconds: '2', max_processes: '2' } });
  t.after(async () => {
    await s.stop();
    silent.close();
  });
  const admin = await s.login();
  const root = makeSvnRoot();
  const address = `svn://127.0.0.1:${port}`;
  const post = (p, body, cookie = admin) => s.request(p, { cookie, body }).then((r) => r.json);
  assert.equal((await post('/api/repos/add_repos', { repo_name: 'silent', repo_svn_addr: address, repo_linux_dir: root.dir, repo_conf_dir: root.conf })).code, 200);
  assert.equal((await post('/api/user/add_user', { ID: 0, user_name: 'reader', password: PASSWORD })).code, 200);
  const reader = await s.login('reader', PASSWORD);

  let pending = 0;
  const track = (promise) => {
    pending += 1;
    return promise.finally(() => { pending -= 1; });
  };
  const calls = [];
  for (let i = 0; i < 4; i += 1) calls.push(track(post('/api/repos/list_root_dir_child', { svn_addr: `${address}/p${i}` }, reader)));
  calls.push(track(s.request(`/repos/look_file_content?id=${encodeURIComponent(`${address}/p/a.txt`)}`, { cookie: reader }).then((r) => r.text)));

  let most = 0;
  let leaked = false;
  let servedMeanwhile = false;
  const done = Promise.all(calls);
  let finished = false;
  done.finally(() => { finished = true; });
  while (!finished) {
    const children = svnChildren(s.child.pid);
    most = Math.max(most, children.length);
    leaked = leaked || children.some((c) => c.cmdline.some((arg) => arg.includes(PASSWORD))) || anyCommandLineHolds(PASSWORD);
    if (children.length > 0 && !servedMeanwhile) {
      const info = await s.request('/api/user/get_current_login_info', { cookie: reader });
      servedMeanwhile = info.json.code === 200 && pending > 0;
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  const answers = await done;

  assert.equal(most, 2, 'two slots: never more children at once, and they were used');
  assert.equal(leaked, false, 'the password was never in an argument list');
  assert.ok(servedMeanwhile, 'another route answered while the svn calls waited');
  for (const answer of answers.slice(0, 4)) assert.deepEqual([answer.code, answer.msg], [-1, '你没有权限访问或没有数据了']);
  assert.match(answers[4], /<pre class="file-contents">!!文件读取错误!!<\/pre>/);
  assert.deepEqual(svnChildren(s.child.pid), [], 'every child stopped');
});
