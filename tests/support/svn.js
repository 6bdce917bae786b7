// Real Subversion for the tests: a repository root laid out in a temporary directory, an
// svnserve serving it on a free 127.0.0.1 port, and the svn client run with a user's own
// name and password (given on standard input, never in the argument list).
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { freePort, track, stopChild, waitForPort } = require('./server');

/**
 * A temporary root directory: conf/svnserve.conf (no anonymous access, authz and passwd
 * beside it), empty conf/authz and conf/passwd unless `files` is false, and one repository
 * made with `svnadmin create` per name in `repos`. Resolves { dir, conf }.
 */
function makeSvnRoot({ repos = [], files = true } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-svnroot-'));
  const conf = path.join(dir, 'conf');
  fs.mkdirSync(conf);
  fs.writeFileSync(path.join(conf, 'svnserve.conf'),
    '[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\nauthz-db = authz\nrealm = tarn-test\n');
  if (files) {
    fs.writeFileSync(path.join(conf, 'authz'), '');
    fs.writeFileSync(path.join(conf, 'passwd'), '');
  }
  for (const name of repos) execFileSync('svnadmin', ['create', path.join(dir, name)]);
  return { dir, conf };
}

/** Starts svnserve for root `dir` on a free loopback port. Resolves { url, port, stop() }. */
async function startSvnserve(dir) {
  const port = await freePort();
  const child = track(spawn('svnserve', ['-d', '--foreground', '--listen-host', '127.0.0.1', '--listen-port', String(port),
    '-r', dir, '--config-file', path.join(dir, 'conf', 'svnserve.conf')], { stdio: ['ignore', 'ignore', 'pipe'] }));
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  try {
    await waitForPort(port, child);
  } catch (e) {
    child.kill('SIGKILL');
    throw new Error(`${e.message}: ${stderr}`);
  }
  return { url: `svn://127.0.0.1:${port}`, port, stop: () => stopChild(child) };
}

/**
 * Runs `svn` with `args` as `user` (password on standard input) or anonymously when no user
 * is given, non-interactively and without touching ~/.subversion. Resolves
 * { code, stdout, stderr }.
 */
function svn(args, { user, password = '' } = {}) {
  const configDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarn-svncfg-'));
  const auth = user === undefined ? [] : ['--username', user, '--password-from-stdin'];
  // svn reads and prints file names in its locale's character set; a fresh machine's
  // environment names none, and non-Latin names would then be refused.
  const child = track(spawn('svn', ['--non-interactive', '--no-auth-cache', '--config-dir', configDir, ...auth, ...args],
    { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, LC_ALL: 'C.UTF-8' } }));
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdin.end(user === undefined ? '' : password + '\n');
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      fs.rmSync(configDir, { recursive: true, force: true });
      resolve({ code, stdout, stderr });
    });
  });
}

/** Whether `user` can read `url` (svn list succeeds). */
async function canRead(url, user, password) {
  return (await svn(['list', '--', url], { user, password })).code === 0;
}

/** Whether `user` can write below `url` (svn mkdir of a fresh directory succeeds). */
async function canWrite(url, user, password) {
  const name = `w${Date.now()}${Math.floor(Math.random() * 1e6)}`;
  const r = await svn(['mkdir', '-m', 'write check', '--', `${url}/${name}`], { user, password });
  return r.code === 0;
}

module.exports = { makeSvnRoot, startSvnserve, svn, canRead, canWrite };
