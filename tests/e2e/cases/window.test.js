'use strict';
// The engine-hosting window: plugins registered in order, hidden until the
// first frame, the minimum size, messages offered to the engine first, the
// font reload, and the position saved on close and used at the next start.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { DartSide } = require('../lib/dart_side');
const h = require('../harness');

const WM_GETMINMAXINFO = 0x24;
const WM_FONTCHANGE = 0x1d;

test('twelve registrars and handlers in the table order, then app.channel', async (t) => {
  h.setPosition(null);
  const app = await h.launch(t, 'plugins');
  await app.side.waitFor('first-frame');
  const seen = app.side.events
    .filter((e) => e.event === 'registrar' || e.event === 'handler-set')
    .map((e) => `${e.event}:${e.name || e.channel}`);
  const expected = [];
  for (const [name] of h.PLUGINS) expected.push(`registrar:${name}`, `handler-set:${name}`);
  expected.push('handler-set:app.channel');
  assert.deepEqual(seen, expected);
  // Everything is set up before the view is shown.
  const order = app.side.events.map((e) => e.event);
  assert.ok(order.indexOf('view-created') < order.indexOf('registrar'));
  assert.ok(order.lastIndexOf('handler-set') < order.indexOf('first-frame'));
  const { code } = await h.closeAndWait(app);
  assert.equal(code, 0);
});

// A port nobody listens on yet: the engine keeps retrying to reach the Dart
// side inside window creation, which holds the window before its first frame.
async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

test('hidden until the first frame, then shown where and as large as expected', async (t) => {
  h.setPosition([200, 30, 520, 990]);
  const dir = h.makeBundle('first-frame');
  const port = await freePort();
  const run = h.startVelmora(dir, [], { VELMORA_DART_SIDE: `127.0.0.1:${port}` });
  let side;
  t.after(async () => {
    await run.kill();
    if (side) side.close();
  });
  const before = h.wintool('wait-found', 20000);
  assert.equal(before.found, true);
  assert.equal(before.visible, false, 'the window shows before the engine has drawn');
  side = await DartSide.listen({ port });
  await side.waitFor('first-frame');
  const after = h.wintool('wait-visible', 20000);
  assert.equal(after.visible, true);
  assert.deepEqual(after.rect, [200, 30, 720, 1020]);
  // The engine's view is the only child and fills the client area.
  assert.equal(after.children, 1);
  assert.deepEqual(after.childRect, [0, 0, ...after.client]);
  await side.closeWindow();
  assert.equal((await run.exited).code, 0);
});

// A message sent as soon as the engine connects is queued on the UI thread
// while the window is still being created, mostly ahead of the first frame. An upload to a
// server that never answers then holds the UI thread: the window must still be
// hidden unless the frame was already drawn.
test('nothing but the first frame shows the window', async (t) => {
  h.setPosition(null);
  const sockets = [];
  let connected;
  const reached = new Promise((resolve) => { connected = resolve; });
  const stall = net.createServer((socket) => {
    sockets.push(socket);
    socket.on('error', () => {});
    connected();
  });
  await new Promise((resolve) => stall.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    for (const s of sockets) s.destroy();
    stall.close();
  });
  const app = await h.launch(t, 'busy-before-frame', {
    config: {
      SecretId: 'placeholder-id',
      SecretKey: 'placeholder-key',
      Region: 'ap-guangzhou',
      DestDomain: `127.0.0.1:${stall.address().port}`,
      ReceiveTimeoutInms: 60000,
      ConnectTimeoutInms: 60000,
    },
  });
  require('node:fs').writeFileSync(require('node:path').join(app.dir, 'held.bin'), 'x');
  await app.side.connected;
  const upload = app.side.invokeMethod('app.channel', 'uploadFile', { path: 'held.bin', identifier: 'held' });
  await reached;
  // The UI thread is inside the upload now and stays there until we let go.
  const state = h.wintool('state');
  // Let the event loop take in any line that arrived during the helper's run.
  await new Promise((resolve) => setTimeout(resolve, 100));
  const framed = app.side.events.some((e) => e.event === 'first-frame');
  assert.equal(state.found, true);
  assert.equal(state.visible, framed, framed ? 'drawn but not shown' : 'shown before the first frame');
  for (const s of sockets) s.destroy();
  await upload;
  await app.side.waitFor('first-frame');
  assert.equal(h.wintool('wait-visible', 20000).visible, true);
  const { code } = await h.closeAndWait(app);
  assert.equal(code, 0);
});

test('the minimum size holds on a resize, also when the engine claims the message', async (t) => {
  h.setPosition(null);
  const app = await h.launch(t, 'min-size');
  await app.side.waitFor('first-frame');
  h.wintool('wait-visible', 20000);
  const small = h.wintool('resize', 200, 300);
  assert.deepEqual(small.rect, [10, 10, 490, 970]);
  const wide = h.wintool('resize', 900, 100);
  assert.deepEqual(wide.rect, [10, 10, 910, 970]);
  const large = h.wintool('resize', 700, 1000);
  assert.deepEqual(large.rect, [10, 10, 710, 1010]);
  // WM_GETMINMAXINFO never reaches the engine.
  await app.side.claim(WM_GETMINMAXINFO, 0);
  const again = h.wintool('resize', 100, 100);
  assert.deepEqual(again.rect, [10, 10, 490, 970]);
  assert.equal(app.side.events.some((e) => e.event === 'claimed' && e.message === WM_GETMINMAXINFO), false);
  const { code } = await h.closeAndWait(app);
  assert.equal(code, 0);
});

test('a font change reloads the engine fonts unless the engine handles it', async (t) => {
  h.setPosition(null);
  const app = await h.launch(t, 'fonts');
  await app.side.waitFor('first-frame');
  const from = app.side.events.length;
  h.wintool('send', WM_FONTCHANGE);
  await app.side.waitFor('fonts-reloaded', { from });
  await app.side.claim(WM_FONTCHANGE, 7);
  const claimedFrom = app.side.events.length;
  const answer = h.wintool('send', WM_FONTCHANGE);
  assert.equal(answer.result, 7);
  await app.side.waitFor((e) => e.event === 'claimed' && e.message === WM_FONTCHANGE, { from: claimedFrom });
  // The send returned only after the handler ran, so any reload was emitted.
  await app.side.unclaim(WM_FONTCHANGE);
  assert.equal(app.side.events.slice(claimedFrom).some((e) => e.event === 'fonts-reloaded'), false);
  const { code } = await h.closeAndWait(app);
  assert.equal(code, 0);
});

test('a close saves the position and the next start opens there', async (t) => {
  h.setPosition(null);
  const first = await h.launch(t, 'close-save');
  await first.side.waitFor('first-frame');
  h.wintool('wait-visible', 20000);
  const moved = h.wintool('move', 140, 60, 560, 1000);
  assert.deepEqual(moved.rect, [140, 60, 700, 1060]);
  const firstExit = await h.closeAndWait(first);
  assert.equal(firstExit.code, 0);
  assert.deepEqual(h.readPosition(), [140, 60, 560, 1000]);

  const second = await h.launch(t, 'close-reopen');
  await second.side.waitFor('first-frame');
  const state = h.wintool('wait-visible', 20000);
  assert.deepEqual(state.rect, [140, 60, 700, 1060]);
  const secondExit = await h.closeAndWait(second);
  assert.equal(secondExit.code, 0);
  assert.equal(h.lines(secondExit.stdout)[1], '140,60,560,1000');
  const events = second.side.events.map((e) => e.event);
  assert.ok(events.includes('engine-shutdown'));
});
