'use strict';
// Command-line arguments reach the engine as their UTF-8 bytes, one entry per
// argument, and the project names the relative folder "data".
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const hex = (s) => Buffer.from(s, 'utf8').toString('hex');

const cases = [
  { name: 'no arguments', args: [] },
  { name: 'an empty quoted argument keeps its place', args: ['first', '', 'last'] },
  { name: 'non-ASCII arguments as UTF-8', args: ['caf\u00e9', '\u665a\u971e 2026', '\u{1F600}'] },
  { name: 'spaces and quotes survive the system splitting', args: ['a b', 'say "hi"', '--flag=1'] },
];

for (const c of cases) {
  test(c.name, async (t) => {
    h.setPosition(null);
    const app = await h.launch(t, 'arguments', { args: c.args });
    const created = await app.side.waitFor('engine-created');
    assert.deepEqual(created.arguments, c.args.map(hex));
    assert.equal(created.entrypoint, '');
    assert.equal(created.assetsPath, 'data\\flutter_assets');
    assert.equal(created.icuDataPath, 'data\\icudtl.dat');
    assert.equal(created.aotLibraryPath, 'data\\app.so');
    await app.side.waitFor('first-frame');
    const { code } = await h.closeAndWait(app);
    assert.equal(code, 0);
  });
}

test('an argument that is not valid UTF-16 becomes an empty string in its place', async (t) => {
  h.setPosition(null);
  const { DartSide } = require('../lib/dart_side');
  const { spawn } = require('node:child_process');
  const path = require('node:path');
  const dir = h.makeBundle('lone-surrogate');
  const side = await DartSide.listen();
  const tool = spawn(process.env.WINE || '/usr/lib/wine/wine64',
    [h.WINTOOL, 'run-lone-surrogate', path.join(dir, 'velmora.exe')],
    { cwd: dir, env: side.env(), stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  tool.stdout.on('data', (d) => { stdout += d; });
  const exited = new Promise((resolve) => tool.on('close', resolve));
  t.after(() => { tool.kill('SIGKILL'); side.close(); });
  const created = await side.waitFor('engine-created');
  assert.deepEqual(created.arguments, [hex('before'), '', hex('after')]);
  await side.waitFor('first-frame');
  await side.closeWindow();
  assert.equal(await exited, 0);
  assert.equal(h.lines(stdout)[0], 'wWinMain ...');
});
