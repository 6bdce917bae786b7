// A burst of writes for the bench scripts: `connections` kept-alive connections, each posting
// memberships one after another for `seconds` (or until the server is gone), every membership
// naming a user ID of its own, so that each acknowledged write can be found in the database
// afterwards. `readers` more connections read the user list meanwhile, as pages do. Prints one
// JSON line: the acknowledged user IDs, the count of failed answers and of broken connections,
// writes and reads per second.
// Usage: node bench/write_burst.js URL COOKIE GROUP_ID [connections 64] [seconds 10] [readers 4]
'use strict';
const http = require('node:http');

const [url, cookie, groupId, connections = '64', seconds = '10', readers = '4'] = process.argv.slice(2);
const agent = new http.Agent({ keepAlive: true, maxSockets: Number(connections) + Number(readers) });
const until = Date.now() + Number(seconds) * 1000;

function exchange(path, body) {
  return new Promise((resolve) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const headers = { cookie };
    if (text !== undefined) headers['content-length'] = Buffer.byteLength(text);
    const req = http.request(url + path, { method: text === undefined ? 'GET' : 'POST', headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        try { resolve(JSON.parse(Buffer.concat(chunks).toString('utf8'))); } catch { resolve(null); }
      });
      res.on('error', () => resolve(undefined));
    });
    req.setTimeout(30000, () => req.destroy());
    req.on('error', () => resolve(undefined));
    if (text !== undefined) req.write(text);
    req.end();
  });
}

async function main() {
  let next = 1;
  const acked = [];
  let failed = 0;
  let broken = 0;
  let reads = 0;
  let serverGone = false;
  const started = Date.now();
  const writer = async () => {
    while (Date.now() < until && !serverGone) {
      const userId = next++;
      const answer = await exchange('/api/user/group_add_user', { user_id: String(userId), group_id: String(groupId) });
      if (answer === undefined) {
        broken++;
        // Two broken exchanges in a row on this connection: the server is gone (kill -9).
        if ((await exchange('/api/user/get_current_login_info')) === undefined) serverGone = true;
      } else if (answer && answer.code === 200) {
        acked.push(userId);
      } else {
        failed++;
      }
    }
  };
  const reader = async () => {
    while (Date.now() < until && !serverGone) {
      if ((await exchange('/api/user/list_page?page=1&limit=10')) !== undefined) reads++;
    }
  };
  const all = [];
  for (let i = 0; i < Number(connections); i++) all.push(writer());
  for (let i = 0; i < Number(readers); i++) all.push(reader());
  await Promise.all(all);
  const elapsed = (Date.now() - started) / 1000;
  agent.destroy();
  process.stdout.write(JSON.stringify({
    acked, failed, broken, sent: next - 1, writesPerSecond: acked.length / elapsed, readsPerSecond: reads / elapsed,
  }) + '\n');
}

main();
