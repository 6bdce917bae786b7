// Start-up and stop time of the server with and without [svnserve], on 127.0.0.1:
//   - without the section: from exec until the web port accepts a connection;
//   - with it, first start (root laid out and registered) and a later start: until the web
//     port accepts, and until svnserve's port accepts;
//   - from SIGTERM until the process has exited (svnserve stopped with it).
// Prints medians and ranges; never passes or fails on them.
// Usage: node bench/startup.js [runs, default 10]   (after bash scripts/build.sh)
'use strict';
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { BINARY, configText, makeWorkdir, freePort } = require('../tests/support/server');

const runs = Number(process.argv[2] || 10);
const now = () => Number(process.hrtime.bigint()) / 1e6;

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

async function waitAccepts(port, since, limitMs = 20000) {
  while (now() - since < limitMs) {
    if (await accepts(port)) return now() - since;
    await new Promise((r) => setTimeout(r, 2));
  }
  throw new Error(`port ${port} never accepted`);
}

/** One start and stop in `dir`; resolves { web, svn (or null), stop } in ms. */
async function once(dir, withSection) {
  const port = await freePort();
  const svnPort = await freePort();
  const svnserve = withSection
    ? { enabled: 'true', root: 'data/svn', listen_host: '127.0.0.1', listen_port: String(svnPort) } : undefined;
  fs.writeFileSync(path.join(dir, 'config', 'config.ini'), configText({ port: String(port), svnserve }));
  const started = now();
  const child = spawn(BINARY, [], { cwd: dir, stdio: 'ignore' });
  const exited = new Promise((r) => child.once('exit', r));
  const [web, svn] = await Promise.all([waitAccepts(port, started), withSection ? waitAccepts(svnPort, started) : null]);
  const stopping = now();
  child.kill('SIGTERM');
  await exited;
  return { web, svn, stop: now() - stopping };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const show = (xs) => `${median(xs).toFixed(1)} ms (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;

async function main() {
  const rows = { without: [], first: [], later: [] };
  for (let i = 0; i < runs; i++) {
    rows.without.push(await once(makeWorkdir(null), false));
    const dir = makeWorkdir(null);
    rows.first.push(await once(dir, true));
    rows.later.push(await once(dir, true));
  }
  console.log(`start-up and stop, median (min–max) of ${runs} runs`);
  console.log('| run | web port accepts | svnserve accepts | SIGTERM to exit |');
  console.log('|---|---:|---:|---:|');
  for (const [name, label] of [['without', 'without [svnserve]'], ['first', 'with [svnserve], first start (lay out, register)'], ['later', 'with [svnserve], later start']]) {
    const r = rows[name];
    const svn = r[0].svn === null ? '–' : show(r.map((x) => x.svn));
    console.log(`| ${label} | ${show(r.map((x) => x.web))} | ${svn} | ${show(r.map((x) => x.stop))} |`);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
