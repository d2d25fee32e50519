'use strict';
// Console rules: without a parent console velmora writes to the output it
// was started with; under a debugger it makes a console of its own and
// reopens standard output on it, so only the start line, written before
// that, reaches the output it was started with.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { DartSide } = require('../lib/dart_side');
const h = require('../harness');

const cases = [
  { name: 'no console and no debugger: every line on the given output', mode: 'run',
    lines: ['wWinMain ...', '10,10,480,960', 'Window Created ...'] },
  { name: 'under a debugger: the lines after the start line go to a new console', mode: 'debug',
    lines: ['wWinMain ...'] },
  { name: 'started from a console: attached, nothing reopened', mode: 'console-run',
    lines: ['wWinMain ...', '10,10,480,960', 'Window Created ...'] },
  { name: 'from a console under a debugger: attached, no console of its own', mode: 'console-debug',
    lines: ['wWinMain ...', '10,10,480,960', 'Window Created ...'] },
];

for (const c of cases) {
  test(c.name, async (t) => {
    h.setPosition(null);
    const dir = h.makeBundle(`console-${c.mode}`);
    const side = await DartSide.listen();
    const tool = spawn(process.env.WINE || '/usr/lib/wine/wine64',
      [h.WINTOOL, c.mode, path.join(dir, 'velmora.exe')],
      { cwd: dir, env: side.env(), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    tool.stdout.on('data', (d) => { stdout += d; });
    const exited = new Promise((resolve) => tool.on('close', resolve));
    t.after(() => { tool.kill('SIGKILL'); side.close(); });
    await side.waitFor('first-frame');
    await side.closeWindow();
    assert.equal(await exited, 0);
    assert.deepEqual(h.lines(stdout), c.lines);
  });
}
