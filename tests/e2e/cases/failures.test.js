'use strict';
// Start-up failures: a missing plugin library stops the program before its
// entry point; a failing view controller ends it with exit code 1.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../harness');

test('a missing plugin library stops the start', async (t) => {
  h.setPosition(null);
  const missing = 'gal_plugin.dll';
  const app = await h.launch(t, 'missing-plugin', { omit: [missing] });
  assert.equal(fs.existsSync(path.join(app.dir, missing)), false);
  const { code, stdout, stderr } = await app.run.exited;
  assert.notEqual(code, 0);
  // The loader refuses the program: not even the start line is written.
  assert.equal(stdout, '');
  assert.match(stderr, /gal_plugin\.dll/i);
  assert.equal(app.side.socket, null, 'the engine was never started');
});

test('the view-controller failure gives exit code 1 without the creation line', async (t) => {
  h.setPosition(null);
  const app = await h.launch(t, 'view-fails', { env: { VELMORA_FAIL_VIEW_CONTROLLER: '1' } });
  const { code, stdout, stderr } = await app.run.exited;
  assert.equal(code, 1);
  assert.deepEqual(h.lines(stdout), ['wWinMain ...', '10,10,480,960']);
  assert.match(stderr, /Failed to create view controller\./);
  await app.side.closed;
  const events = app.side.events.map((e) => e.event);
  assert.ok(events.includes('view-creation-failed'));
  assert.equal(events.includes('registrar'), false, 'no plugin may be registered');
  assert.equal(events.includes('handler-set'), false, 'app.channel may not be set up');
  assert.equal(events.includes('first-frame'), false);
});
