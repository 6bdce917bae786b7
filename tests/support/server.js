// Starts the built server in a temporary working directory with its own configuration and
// talks HTTP to it. Used by the black-box API tests and the browser tests.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = path.join(ROOT, 'build', 'tarn-manager');

const KEYS = { hash: 'h'.repeat(32), block: 'b'.repeat(32) };

/** The text of a config.ini. Pass `null` for a key to leave it out. */
function configText(opts = {}) {
  const o = {
    db_sqlite: 'true', debug: 'false', port: '8080',
    session_hash_key: KEYS.hash, session_block_key: KEYS.block, reset_password: 'reset-pw-1',
    sqlite: { dbname: 'tarn.db' },
    admin: { username: 'admin', password: 'admin-pw' },
    log: { path: './logs', file: 'tarn.log', level: 'info' },
    extraDefault: '',
    ...opts,
  };
  const lines = [];
  for (const key of ['db_sqlite', 'debug', 'port', 'session_hash_key', 'session_block_key', 'reset_password']) {
    if (o[key] !== null && o[key] !== undefined) lines.push(`${key} = ${o[key]}`);
  }
  if (o.extraDefault) lines.push(o.extraDefault);
  for (const section of ['sqlite', 'admin', 'log', 'svn', 'http', 'svnserve', 'access']) {
    if (!o[section]) continue;
    lines.push(`[${section}]`);
    for (const [k, v] of Object.entries(o[section])) lines.push(`${k} = ${v}`);
  }
  return lines.join('\n') + '\n';
}

/** A fresh working directory holding config/config.ini and a link to the real static/. */
function makeWorkdir(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-test-'));
  fs.mkdirSync(path.join(dir, 'config'));
  if (text !== null) fs.writeFileSync(path.join(dir, 'config', 'config.ini'), text);
  fs.symlinkSync(path.join(ROOT, 'static'), path.join(dir, 'static'));
  return dir;
}

// Every child a test starts is remembered until it ends, and killed when the test process
// exits for whatever reason (a failed assertion included), so a failing test never leaves a
// server or an svnserve behind and never keeps the runner waiting. The children and their
// pipes do not keep the process alive by themselves.
const running = new Set();
process.on('exit', () => {
  for (const child of running) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* not a group leader */ }
    try { child.kill('SIGKILL'); } catch { /* already gone */ }
  }
});

/** Remembers `child` until it exits; see `running`. Returns it. */
function track(child) {
  running.add(child);
  child.on('exit', () => running.delete(child));
  child.unref();
  for (const stream of [child.stdin, child.stdout, child.stderr]) {
    if (stream && typeof stream.unref === 'function') stream.unref();
  }
  return child;
}

/** SIGTERM, then SIGKILL after `graceMs`; resolves when the child has exited. */
function stopChild(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    child.once('exit', () => { clearTimeout(timer); resolve(); });
    child.kill('SIGTERM');
  });
}

/**
 * One HTTP exchange over node:http (every Set-Cookie header is kept apart, which fetch on
 * Node 18 cannot do). Resolves { status, headers (with get(name)), text, json, setCookies,
 * cookie } where cookie is the name=value of the last Set-Cookie. o.localAddress picks the
 * client's own address.
 */
function httpExchange(address, o = {}) {
  const headers = { ...(o.headers || {}) };
  if (o.cookie) headers.cookie = o.cookie;
  let body = o.body;
  if (body !== undefined && typeof body !== 'string') body = JSON.stringify(body);
  if (body !== undefined) headers['content-length'] = Buffer.byteLength(body);
  const method = o.method || (body !== undefined ? 'POST' : 'GET');
  return new Promise((resolve, reject) => {
    const req = http.request(address, { method, headers, agent: false, localAddress: o.localAddress }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        const setCookies = res.headers['set-cookie'] || [];
        const cookie = setCookies.length ? setCookies[setCookies.length - 1].split(';')[0] : undefined;
        const raw = res.headers;
        const get = (name) => {
          const v = raw[name.toLowerCase()];
          if (v === undefined) return null;
          return Array.isArray(v) ? v.join(', ') : String(v);
        };
        resolve({ status: res.statusCode, headers: { get, raw }, text, json, setCookies, cookie });
      });
    });
    req.setTimeout(120000, () => req.destroy(new Error(`no answer from ${method} ${address}`)));
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

/**
 * Runs the binary with `args` to its end (for start-ups that must fail, and the command-line
 * actions that never serve); resolves {code, stdout, stderr}.
 */
function runToExit(dir, timeoutMs = 15000, args = []) {
  return new Promise((resolve, reject) => {
    const child = track(spawn(BINARY, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] }));
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`no exit within ${timeoutMs} ms; stdout: ${stdout}`)); }, timeoutMs);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
}

async function waitForPort(port, child, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`process exited with ${child.exitCode}`);
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing listened on port ${port} in time`);
}

/**
 * Starts a server. opts are configText options (port is chosen here), plus `dir` to reuse a
 * working directory and `fdLimit` to lower its descriptor limit. Resolves a handle with url, dir, output accessors, request helpers, stop().
 */
async function startServer(opts = {}) {
  const port = await freePort();
  const dir = opts.dir || makeWorkdir(null);
  const { dir: _ignored, env: _env, fdLimit, ...configOpts } = opts;
  fs.writeFileSync(path.join(dir, 'config', 'config.ini'), configText({ ...configOpts, port: String(port) }));
  // fdLimit: the server runs with that many descriptors at most (the shell execs it, so the
  // child's pid is the server's).
  const [file, args] = fdLimit ? ['sh', ['-c', `ulimit -n ${Number(fdLimit)} && exec "$0"`, BINARY]] : [BINARY, []];
  const child = track(spawn(file, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...(opts.env || {}) } }));
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  try {
    await waitForPort(port, child);
  } catch (e) {
    child.kill('SIGKILL');
    throw new Error(`${e.message}\nstdout: ${stdout}\nstderr: ${stderr}`);
  }
  const url = `http://127.0.0.1:${port}`;
  const server = {
    url, port, dir, child,
    stdout: () => stdout,
    stderr: () => stderr,
    /** Stops the server: SIGTERM, then SIGKILL when it has not ended within 5 s. */
    stop() {
      return stopChild(child);
    },
    /**
     * One HTTP exchange. opts: method, body (object → JSON text, string as is), cookie, headers,
     * localAddress (the client's address, any 127.x.y.z, so a test can speak as several machines).
     */
    request(pathname, o = {}) {
      return httpExchange(url + pathname, o);
    },
    /** Signs in and resolves the session cookie ("tarnsession=..."). */
    async login(username = 'admin', password = 'admin-pw') {
      const r = await server.request('/api/user/login', { body: { username, password } });
      if (!r.json || r.json.code !== 200) throw new Error(`login failed: ${r.text}`);
      return r.cookie;
    },
  };
  return server;
}

/** Runs SQL against the working directory's database file with the sqlite3 shell. */
function sqlite(dir, sql, dbname = 'tarn.db') {
  const { execFileSync } = require('node:child_process');
  return execFileSync('sqlite3', ['-json', path.join(dir, dbname), sql], { encoding: 'utf8' });
}

module.exports = { ROOT, BINARY, KEYS, configText, makeWorkdir, runToExit, startServer, freePort, waitForPort, sqlite, track, stopChild, httpExchange };
