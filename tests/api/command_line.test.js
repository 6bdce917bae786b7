// The command line: --help, --version and --check-config answer without serving, --config
// names another configuration file, anything else is refused with one line and status 2.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { BINARY, configText, makeWorkdir, runToExit, freePort, waitForPort, track, stopChild, httpExchange } = require('../support/server');

const good = () => configText({ port: '18090', svnserve: { enabled: 'true', listen_port: '13690' } });

// [name, config text (null: no config/config.ini), arguments, status, stdout pattern, stderr lines]
const cases = [
  ['--version', good(), ['--version'], 0, /^tarn-manager \d+\.\d+\.\d+\n$/, []],
  ['--help', good(), ['--help'], 0, /--config[\s\S]*--check-config[\s\S]*--version/, []],
  ['-h with other flags', null, ['--check-config', '-h'], 0, /^用法：tarn-manager/, []],
  ['an unknown flag', good(), ['--port', '80'], 2, /^$/, ['tarn-manager：未知的参数 --port（用法见 tarn-manager --help）']],
  ['--config without a file', good(), ['--config'], 2, /^$/, ['tarn-manager：--config 后面需要配置文件路径']],
  ['--check-config on a good file', good(), ['--check-config'], 0, /^配置文件检查通过：\.\/config\/config\.ini\n$/, []],
  ['--check-config on a missing file', null, ['--check-config', '--config', 'nowhere.ini'], 2, /^$/,
    ['获取配置文件错误！（open nowhere.ini: no such file or directory）']],
  ['--check-config lists every independent problem, one line each',
    configText({ db_sqlite: 'Y', port: '70000', session_hash_key: 'short', svnserve: { enabled: 'true', listen_port: '0' } }),
    ['--check-config'], 2, /^$/,
    ['配置文件：db_sqlite应该是true或false！',
      '配置文件：服务器端口port应该在0到65535之间！',
      '配置文件：session_hash_key必须是32字节的密钥！',
      '配置文件：[svnserve] listen_port应该是1到65535之间的整数！']],
];

for (const [name, text, args, status, stdout, stderrLines] of cases) {
  test(`command line: ${name}`, async () => {
    const dir = makeWorkdir(text);
    const r = await runToExit(dir, 15000, args);
    assert.equal(r.code, status, r.stderr);
    assert.match(r.stdout, stdout);
    assert.deepEqual(r.stderr.split('\n').filter(Boolean), stderrLines);
    // Nothing of serving happened: no database, no log, no root.
    assert.deepEqual(fs.readdirSync(dir).sort(), ['config', 'static']);
  });
}

test('--config serves with the named file, relative to the working directory', async () => {
  const dir = makeWorkdir(null);
  const port = await freePort();
  fs.mkdirSync(path.join(dir, 'etc'));
  fs.writeFileSync(path.join(dir, 'etc', 'other.ini'), configText({ port: String(port) }));
  const child = track(spawn(BINARY, ['--config', 'etc/other.ini'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] }));
  try {
    await waitForPort(port, child);
    const r = await httpExchange(`http://127.0.0.1:${port}/api/user/login`, { body: { username: 'admin', password: 'admin-pw' } });
    assert.equal(r.json.code, 200);
  } finally {
    await stopChild(child);
  }
});
