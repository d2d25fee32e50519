'use strict';
// The three lines on standard output and the position the window opens at,
// from no file, whole and partial records, and odd stored values.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../harness');

const N = h.NOT_STORED;

const cases = [
  {
    name: 'no position file: defaults 10,10,480,960',
    stored: null,
    line: '10,10,480,960',
    rect: [10, 10, 490, 970],
  },
  {
    name: 'a whole record with a negative x (monitor on the left)',
    stored: [-300, 40, 500, 1000],
    line: '-300,40,500,1000',
    rect: [-300, 40, 200, 1040],
  },
  {
    name: 'only x and y stored (8-byte file): default size',
    stored: Buffer.from(h.encodePosition([120, 80, 0, 0]).subarray(0, 8)),
    line: '120,80,480,960',
    rect: [120, 80, 600, 1040],
  },
  {
    name: 'fields marked not stored fall back one by one',
    stored: [N, 33, 700, N],
    line: '10,33,700,960',
    rect: [10, 33, 710, 993],
  },
  {
    name: 'a stored zero size is passed on unchanged',
    stored: [5, 6, 0, 0],
    line: '5,6,0,0',
  },
  {
    name: 'a file longer than 16 bytes: its first 16 count',
    stored: Buffer.concat([h.encodePosition([30, 40, 640, 1000]), Buffer.from('trailing junk')]),
    line: '30,40,640,1000',
    rect: [30, 40, 670, 1040],
  },
  {
    // x + width does not fit 32 bits: the window opens at the defaults
    // (the line still shows what was stored) and the close saves where it was.
    name: 'a stored rectangle whose right edge overflows opens at the defaults',
    stored: [2147483647, 10, 480, 960],
    line: '2147483647,10,480,960',
    rect: [10, 10, 490, 970],
    saved: [10, 10, 480, 960],
  },
];

for (const c of cases) {
  test(c.name, async (t) => {
    h.setPosition(c.stored);
    const app = await h.launch(t, 'startup');
    await app.side.waitFor('first-frame');
    if (c.rect) {
      const state = h.wintool('wait-visible', 20000);
      assert.equal(state.visible, true);
      assert.deepEqual(state.rect, c.rect);
    }
    const { code, stdout } = await h.closeAndWait(app);
    assert.equal(code, 0);
    assert.deepEqual(h.lines(stdout), ['wWinMain ...', c.line, 'Window Created ...']);
    if (c.saved) assert.deepEqual(h.readPosition(), c.saved);
  });
}

test('without the velmora folder nothing is created and the defaults hold', async (t) => {
  h.setPosition(null, { folder: false });
  const app = await h.launch(t, 'startup-nofolder');
  await app.side.waitFor('first-frame');
  const { code, stdout } = await h.closeAndWait(app);
  assert.equal(code, 0);
  assert.equal(h.lines(stdout)[1], '10,10,480,960');
  assert.equal(fs.existsSync(path.dirname(h.positionFile())), false);
});
