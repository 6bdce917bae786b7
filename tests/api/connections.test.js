// Connections that send half a request and wait: the server bounds them in total and per
// client address, closes them early under pressure, and waits (instead of spinning) when it
// runs out of descriptors; a normal client is served during such a flood and at once after.
// The flood comes from other loopback addresses (127.0.0.2 and up) than the normal client.
// Time limits here only detect a server that hangs: the ordinary request time-out is 30 s,
// and a server that served nobody until then fails them.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const { execFileSync } = require('node:child_process');
const { startServer } = require('../support/server');

const HANG_MS = 15000;

/** `count` connections from `localAddress`, each sending the first lines of a request only. */
function flood(port, localAddress, count) {
  const state = { sockets: [], closedByServer: 0 };
  for (let i = 0; i < count; i++) {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress });
    socket.on('connect', () => socket.write('GET /user/login HTTP/1.1\r\nHost: x\r\n'));
    socket.on('error', () => {});
    socket.on('close', () => { if (!socket.endedByUs) state.closedByServer++; });
    state.sockets.push(socket);
  }
  state.end = () => Promise.all(state.sockets.map((socket) => new Promise((resolve) => {
    if (socket.destroyed) return resolve();
    socket.endedByUs = true;
    socket.once('close', resolve);
    socket.destroy();
  })));
  return state;
}

/** Status of GET `path` from 127.0.0.1, or "closed" / "no answer" (after HANG_MS). */
function status(port, path = '/user/login') {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path, agent: false }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.setTimeout(HANG_MS, () => { req.destroy(); resolve('no answer'); });
    req.on('error', () => resolve('closed'));
  });
}

async function until(check, what, timeoutMs = HANG_MS) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) assert.fail(`not within ${timeoutMs} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Share of one core the process used over one second. */
async function cpuShare(pid) {
  const ticks = () => {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  };
  const before = ticks();
  const started = Date.now();
  await new Promise((r) => setTimeout(r, 1000));
  return (ticks() - before) / 100 / ((Date.now() - started) / 1000);
}

test('300 half-sent requests under a 256-descriptor limit: bounded per address, then in total, nobody shut out for long', async () => {
  const s = await startServer({ fdLimit: 256 });
  const floods = [];
  try {
    // One address: 128 are kept, the rest closed as soon as they are accepted.
    floods.push(flood(s.port, '127.0.0.2', 300));
    assert.equal(await status(s.port), 200, 'a client from another address during the flood');
    await until(() => floods[0].closedByServer >= 300 - 128, `connections over the per-address bound closed (${floods[0].closedByServer})`);
    const share = await cpuShare(s.child.pid);
    assert.ok(share < 0.5, `the server used ${share} of a core while the flood waited`);

    // More addresses fill the total bound (192 under this limit). Past 3/4 of it, connections
    // that have not sent a whole request head within 5 s are closed until the server is back
    // under 3/4 (144), so the normal client gets in again long before the 30 s request time-out.
    floods.push(flood(s.port, '127.0.0.3', 100), flood(s.port, '127.0.0.4', 100));
    const closed = () => floods.reduce((sum, f) => sum + f.closedByServer, 0);
    await until(() => closed() >= 500 - 144, `the flood thinned to 3/4 of the total bound (${500 - closed()} left)`, 25000);
    assert.equal(await status(s.port), 200, 'a client once the flood was thinned');
  } finally {
    await Promise.all(floods.map((f) => f.end()));
  }
  try {
    assert.equal(await status(s.port), 200, 'a client after the flood');
  } finally {
    await s.stop();
  }
});

test('out of descriptors, accepting waits instead of spinning, and serves again when descriptors free up', async () => {
  const s = await startServer();
  let f;
  try {
    assert.equal(await status(s.port), 200);
    assert.equal(await status(s.port, '/static/jquery-3.7.1.min.js'), 200);
    const open = fs.readdirSync(`/proc/${s.child.pid}/fd`).length;
    // Room for a few connections only, far under the connection bound set at start.
    execFileSync('prlimit', [`--pid=${s.child.pid}`, `--nofile=${open + 8}:${open + 8}`]);
    f = flood(s.port, '127.0.0.5', 100);
    await until(() => f.sockets.every((socket) => socket.readyState !== 'opening'), 'the flood connected (queued in the kernel)');
    await new Promise((r) => setTimeout(r, 300));
    const share = await cpuShare(s.child.pid);
    assert.ok(share < 0.5, `the server used ${share} of a core while out of descriptors`);
  } finally {
    await f?.end();
  }
  try {
    assert.equal(await status(s.port), 200, 'a client once the flood left');
  } finally {
    await s.stop();
  }
});
