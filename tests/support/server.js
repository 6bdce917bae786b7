// Starts the built server in a temporary working directory with its own configuration and
// talks HTTP to it. Used by the black-box API tests and the browser tests.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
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
  for (const section of ['sqlite', 'admin', 'log']) {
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

/** Runs the binary to its end (for start-ups that must fail); resolves {code, stdout, stderr}. */
function runToExit(dir, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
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
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}`);
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('server did not listen in time');
}

/**
 * Starts a server. opts are configText options (port is chosen here), plus `dir` to reuse a
 * working directory. Resolves a handle with url, dir, output accessors, request helpers, stop().
 */
async function startServer(opts = {}) {
  const port = await freePort();
  const dir = opts.dir || makeWorkdir(null);
  const { dir: _ignored, ...configOpts } = opts;
  fs.writeFileSync(path.join(dir, 'config', 'config.ini'), configText({ ...configOpts, port: String(port) }));
  const child = spawn(BINARY, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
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
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.on('exit', r));
      child.kill('SIGTERM');
      await exited;
    },
    /** One HTTP exchange. opts: method, body (object → JSON text, string as is), cookie, headers. */
    async request(pathname, o = {}) {
      const headers = { ...(o.headers || {}) };
      if (o.cookie) headers.cookie = o.cookie;
      let body = o.body;
      if (body !== undefined && typeof body !== 'string') body = JSON.stringify(body);
      const res = await fetch(url + pathname, { method: o.method || (body !== undefined ? 'POST' : 'GET'), headers, body, redirect: 'manual' });
      const text = await res.text();
      let json;
      try { json = JSON.parse(text); } catch { json = undefined; }
      const setCookies = res.headers.getSetCookie();
      const cookie = setCookies.length ? setCookies[setCookies.length - 1].split(';')[0] : undefined;
      return { status: res.status, headers: res.headers, text, json, setCookies, cookie };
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

module.exports = { ROOT, BINARY, KEYS, configText, makeWorkdir, runToExit, startServer, freePort, sqlite };
