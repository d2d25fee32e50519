'use strict';
// The engine library under Wine, driven from its Dart side. One case per run:
//   node engine_dll_test.js CASE --wine WINE --host engine_test_host.exe
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DartSide, codec } = require('../../e2e/lib/dart_side');

const argv = process.argv.slice(2);
const option = (name) => { const i = argv.indexOf(name); return i >= 0 ? argv[i + 1] : undefined; };
const caseName = argv[0];
const wine = option('--wine');
const hostExe = option('--host');

const WM_USER = 0x400;
const PROBE_MESSAGE = 0x8000 + 40;  // WM_APP + 40, answered 7 by the host itself

function windowsPath(p) { return 'Z:' + p.replace(/\//g, '\\'); }

// A data folder of its own for each run: flutter_assets, icudtl.dat, app.so.
function makeData({ withAssets = true, name = 'velmora-engine-' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), name));
  const data = path.join(dir, 'data');
  fs.mkdirSync(data);
  if (withAssets) fs.mkdirSync(path.join(data, 'flutter_assets'));
  fs.writeFileSync(path.join(data, 'icudtl.dat'), '');
  fs.writeFileSync(path.join(data, 'app.so'), '');
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return windowsPath(data);
}

function startHost(args, env) {
  const child = spawn(wine, [hostExe, ...args], { cwd: path.dirname(hostExe), env, stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { run.stdout += d; });
  child.stderr.on('data', (d) => { run.stderr += d; });
  run.exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));
  process.on('exit', () => { if (child.exitCode === null) child.kill('SIGKILL'); });
  return run;
}

async function started(args = [], extraEnv = {}) {
  const side = await DartSide.listen();
  const run = startHost(['--data', makeData(), ...args], { ...side.env(), ...extraEnv });
  await Promise.race([side.connected, run.exited.then((c) => { throw new Error(`host exited (${c}) before connecting: ${run.stderr}`); })]);
  await side.waitFor('first-frame');
  return { side, run };
}

const text = (bytes) => Buffer.from(bytes).toString('utf8');
const control = async (side, command) => text(await side.send('test.control', Buffer.from(command)));
const names = (side) => side.events.map((e) => e.event);

async function closeAndWait(side, run) {
  await side.closeWindow();
  await side.waitFor('engine-shutdown');
  assert.equal(await run.exited, 0, run.stderr);
}

const cases = {
  // Lifecycle events arrive in order, with the engine's properties (paths
  // outside ASCII reported as their UTF-8).
  async lifecycle() {
    const side = await DartSide.listen();
    const data = makeData({ name: 'velmora-engine-\u665a\u971e \u00e9-' });
    const args = ['plain', '', 'grüße €', 'with space'];
    const run = startHost(['--data', data, '--entrypoint', 'altMain', '--', ...args], side.env());
    await side.waitFor('first-frame');
    await control(side, 'fonts');
    await closeAndWait(side, run);

    const created = side.events[0];
    assert.equal(created.event, 'engine-created');
    assert.equal(created.assetsPath, data + '\\flutter_assets');
    assert.equal(created.icuDataPath, data + '\\icudtl.dat');
    assert.equal(created.aotLibraryPath, data + '\\app.so');
    assert.equal(created.entrypoint, 'altMain');
    assert.deepEqual(created.arguments.map((hex) => Buffer.from(hex, 'hex').toString('utf8')), args);
    assert.equal(Buffer.from(created.arguments[2], 'hex').length, Buffer.byteLength('grüße €'));

    const view = side.events[1];
    assert.equal(view.event, 'view-created');
    assert.ok(view.width > 0 && view.height > 0);

    const order = names(side).filter((n) => ['engine-created', 'view-created', 'first-frame', 'fonts-reloaded', 'engine-shutdown'].includes(n));
    assert.deepEqual(order, ['engine-created', 'view-created', 'first-frame', 'fonts-reloaded', 'engine-shutdown']);
    assert.equal(names(side).at(-1), 'engine-shutdown');
  },

  // No arguments: an empty list and the default (empty) entry point.
  async noArguments() {
    const { side, run } = await started();
    assert.deepEqual(side.events[0].arguments, []);
    assert.equal(side.events[0].entrypoint, '');
    await closeAndWait(side, run);
  },

  // A message goes to the handler on the UI thread and its reply comes back
  // byte for byte, for several sizes; channels without a handler answer empty.
  async roundTrip() {
    const { side, run } = await started();
    for (const size of [0, 1, 253, 254, 65535, 65536, 1 << 20]) {
      const payload = Buffer.alloc(size);
      for (let i = 0; i < size; i++) payload[i] = (i * 7 + 3) & 0xff;
      const reply = await side.send('test.echo', payload);
      assert.equal(reply.length, size + 1, `size ${size}`);
      assert.equal(reply[0], 1, 'handler ran on the UI thread');
      assert.ok(reply.subarray(1).equals(payload), `size ${size} round trip`);
    }
    assert.equal((await side.send('no.such.channel', Buffer.from('x'))).length, 0);
    // Back to back: answered in the order sent.
    const replies = await Promise.all([...Array(20).keys()].map((i) => side.send('test.echo', Buffer.from(String(i)))));
    replies.forEach((r, i) => assert.equal(text(r.subarray(1)), String(i)));
    await closeAndWait(side, run);
  },

  // Many messages arrive while the UI thread is busy: every one is delivered,
  // in order, once it is free again.
  async flood() {
    const { side, run } = await started();
    const blocked = control(side, 'block 1500');
    const count = 12000;
    const replies = await Promise.all([...Array(count).keys()].map((i) => side.send('test.echo', Buffer.from(String(i)))));
    assert.equal(await blocked, 'ok');
    replies.forEach((r, i) => assert.equal(text(r.subarray(1)), String(i)));
    const order = side.events.filter((e) => e.event === 'response').map((e) => e.id);
    assert.deepEqual(order, [...order].sort((a, b) => a - b));
    await closeAndWait(side, run);
  },

  // The next-frame callback runs once per registration, on the UI thread, and
  // shows the window; more frames do not call it again.
  async nextFrameOnce() {
    const { side, run } = await started();
    await side.waitFor((e) => e.event === 'message' && e.channel === 'test.events');
    assert.equal(await control(side, 'redraw'), 'ok');
    assert.equal(await control(side, 'redraw'), 'ok');
    await side.send('test.echo', Buffer.from('sync'));  // after the frames
    assert.equal(await control(side, 'state'), 'visible=1 calls=1');
    let reports = side.messages('test.events').map((e) => text(e.bytes));
    assert.deepEqual(reports, ['next-frame ui=1 calls=1']);
    assert.equal(names(side).filter((n) => n === 'first-frame').length, 1);

    // A new registration: called again exactly once, by the next frame.
    assert.equal(await control(side, 'next-frame'), 'ok');
    assert.equal(await control(side, 'state'), 'visible=1 calls=1');
    assert.equal(await control(side, 'redraw'), 'ok');
    await side.send('test.echo', Buffer.from('sync'));
    assert.equal(await control(side, 'redraw'), 'ok');
    await side.send('test.echo', Buffer.from('sync'));
    reports = side.messages('test.events').map((e) => text(e.bytes));
    assert.deepEqual(reports, ['next-frame ui=1 calls=1', 'next-frame ui=1 calls=2']);
    await closeAndWait(side, run);
  },

  // The view paints a plain background with the text on it, at the size the
  // host gave, and follows the host's resizing.
  async viewPaints() {
    const { side, run } = await started(['--width', '300', '--height', '200']);
    await control(side, 'redraw');
    await side.send('test.echo', Buffer.from('sync'));
    const shown = await control(side, 'pixels');
    const match = /^corner=([0-9a-f]{6}) other=(\d+)$/.exec(shown);
    assert.ok(match, shown);
    // The background, RGB(0x1e, 0x22, 0x2b), as a 32-bit DIB pixel.
    assert.equal(match[1], '1e222b');
    assert.ok(Number(match[2]) > 20, `text drawn: ${shown}`);
    assert.ok(Number(match[2]) < 300 * 200 / 4, `mostly background: ${shown}`);
    await closeAndWait(side, run);
  },

  // Registrars by name and channel handlers: events, replacement, removal.
  async registrarAndHandlers() {
    const { side, run } = await started();
    assert.ok(side.events.some((e) => e.event === 'handler-set' && e.channel === 'test.echo'));
    assert.ok(side.events.some((e) => e.event === 'handler-set' && e.channel === 'test.control'));

    assert.equal(await control(side, 'registrar SomePlugin'), 'registrar stable=1 messenger=1');
    const asked = side.events.filter((e) => e.event === 'registrar').map((e) => e.name);
    assert.deepEqual(asked, ['SomePlugin', 'SomePlugin']);

    assert.equal(await control(side, 'set-handler first demo.channel'), 'ok');
    assert.equal(text(await side.send('demo.channel', Buffer.from('m'))), 'handled first demo.channel');
    assert.equal(await control(side, 'set-handler second demo.channel'), 'ok');
    assert.equal(text(await side.send('demo.channel', Buffer.from('m'))), 'handled second demo.channel');
    assert.equal(await control(side, 'remove-handler demo.channel'), 'ok');
    assert.equal((await side.send('demo.channel', Buffer.from('m'))).length, 0);

    const channelEvents = side.events.filter((e) => e.channel === 'demo.channel' && e.event.startsWith('handler'))
      .map((e) => e.event);
    assert.deepEqual(channelEvents, ['handler-set', 'handler-set', 'handler-removed']);
    await closeAndWait(side, run);
  },

  // A message the host sends with a reply: the Dart side's answer reaches the
  // reply callback on the UI thread.
  async sendWithReply() {
    const { side, run } = await started();
    side.onMessage = (e) => (e.channel === 'dart.answers' ? Buffer.from('answer to ' + text(e.bytes)) : undefined);
    assert.equal(await control(side, 'send-with-reply dart.answers hello'), 'ok');
    const report = await side.waitFor((e) => e.event === 'message' && e.channel === 'test.events' && text(e.bytes).startsWith('reply'));
    assert.equal(text(report.bytes), 'reply ui=1 answer to hello');
    // Unanswered by the Dart side: an empty reply.
    assert.equal(await control(side, 'send-with-reply other.channel x'), 'ok');
    const empty = await side.waitFor((e) => e.index > report.index && e.event === 'message' && e.channel === 'test.events');
    assert.equal(text(empty.bytes), 'reply ui=1 ');
    await closeAndWait(side, run);
  },

  // The client goes away while the host waits for its reply: the reply
  // callback still runs, with an empty reply.
  async clientGoesAway() {
    const { side, run } = await started();
    side.autoReply = false;
    assert.equal(await control(side, 'send-with-reply dart.answers hello'), 'ok');
    assert.ok(side.messages('dart.answers').length === 1);
    side.socket.destroy();
    for (let i = 0; i < 300 && !/reply ui=1 \r?\n/.test(run.stdout); i++) await new Promise((r) => setTimeout(r, 100));
    assert.match(run.stdout, /reply ui=1 \r?\n/);
    run.child.kill('SIGKILL');
  },

  // The top-level window hook claims only what it was asked to; close posts
  // WM_CLOSE to the top-level window.
  async claimAndClose() {
    const { side, run } = await started();
    assert.equal(await control(side, 'probe'), 'result 7');
    await side.claim(PROBE_MESSAGE, 42);
    assert.equal(await control(side, 'probe'), 'result 42');
    assert.ok(side.events.some((e) => e.event === 'claimed' && e.message === PROBE_MESSAGE));
    await side.claim(PROBE_MESSAGE, -3);
    assert.equal(await control(side, 'probe'), 'result -3');
    await side.unclaim(PROBE_MESSAGE);
    assert.equal(await control(side, 'probe'), 'result 7');
    await closeAndWait(side, run);
    assert.match(run.stdout, /loop ended/);
  },

  // A second answer, a null handle and a never-answered message are reported
  // on stderr; the engine goes on.
  async responseHandles() {
    const { side, run } = await started();
    assert.equal(await control(side, 'answer-twice'), 'first');
    assert.equal(await control(side, 'answer-null'), 'ok');
    const echo = await side.send('test.echo', Buffer.from('still alive'));
    assert.equal(text(echo.subarray(1)), 'still alive');
    side.send('test.control', Buffer.from('never-answer')).catch(() => {});
    await side.send('test.echo', Buffer.from('after'));
    await closeAndWait(side, run);
    assert.match(run.stderr, /answered more than once/);
    assert.match(run.stderr, /without a messenger or response handle/);
    assert.match(run.stderr, /never answered/);
    assert.equal((run.stderr.match(/never answered/g) || []).length, 1);
  },

  // The failure switch: no view controller, the engine is shut down, exit 3.
  async failureSwitch() {
    const side = await DartSide.listen();
    const run = startHost(['--data', makeData()], { ...side.env(), VELMORA_FAIL_VIEW_CONTROLLER: '1' });
    assert.equal(await run.exited, 3);
    await side.closed;
    assert.deepEqual(names(side), ['engine-created', 'view-creation-failed', 'engine-shutdown']);
  },

  // No assets folder: no engine, so nothing connects.
  async noAssets() {
    const side = await DartSide.listen();
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-engine-'));
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    const run = startHost(['--data', windowsPath(path.join(dir, 'missing'))], side.env());
    assert.equal(await run.exited, 2);
    assert.equal(side.socket, null);
    side.close();
  },

  // The twelve plugin libraries, loaded and registered in order; each answers
  // its own channel as not implemented.
  async plugins() {
    const { side, run } = await started(['--plugins']);
    const expected = ['AudioplayersWindowsPlugin', 'FileSelectorWindows', 'GalPluginCApi',
      'IrondashEngineContextPluginCApi', 'IsarFlutterLibsPlugin', 'MediaKitLibsWindowsVideoPluginCApi',
      'MediaKitVideoPluginCApi', 'PermissionHandlerWindowsPlugin', 'RecordWindowsPluginCApi',
      'ScreenBrightnessWindowsPlugin', 'SuperNativeExtensionsPluginCApi', 'UrlLauncherWindows'];
    const sequence = side.events.filter((e) => e.event === 'registrar' || (e.event === 'handler-set' && expected.includes(e.channel)))
      .map((e) => `${e.event} ${e.name || e.channel}`);
    assert.deepEqual(sequence, expected.flatMap((n) => [`registrar ${n}`, `handler-set ${n}`]));
    for (const name of expected) {
      const reply = await side.invokeMethod(name, 'anything', { key: 'value' });
      assert.equal(reply.kind, 'notImplemented', name);
    }
    await closeAndWait(side, run);
  },

  // Malformed command lines get an error event and lose nothing.
  async malformedCommands() {
    const { side, run } = await started();
    const bad = [
      'not json', '[1,2]', '{}', '{"command":5}', '{"command":"send"}',
      '{"command":"send","id":900001,"channel":"test.echo","data":"abc"}',
      '{"command":"send","id":900001,"channel":"test.echo","data":"zz"}',
      '{"command":"send","id":-4,"channel":"test.echo","data":""}',
      '{"command":"send","id":1.5,"channel":"test.echo","data":""}',
      '{"command":"claim","id":3,"message":"x","result":1}',
      '{"command":"claim","id":3,"message":-1,"result":1}',
      '{"command":"claim","id":3,"message":99999999999,"result":1}',
      '{"command":"reply","replyId":77,"data":""}',
      '{"command":"launch","id":9}',
      '{"command":"send","id":900001,"channel":"test.echo","data":"00"', '\u0000\u0001',
    ];
    const before = side.events.length;
    for (const line of bad) side.writeRaw(line);
    const reply = await side.send('test.echo', Buffer.from('ok'));
    assert.equal(text(reply.subarray(1)), 'ok');
    const errors = side.events.slice(before).filter((e) => e.event === 'error');
    assert.equal(errors.length, bad.length);
    assert.ok(!side.events.slice(before).some((e) => e.event === 'response' && e.id === 900001));
    await closeAndWait(side, run);
  },

  // The address must be 127.0.0.1:<port>; anything else runs the engine idle
  // and says so. Nothing is contacted.
  async refusesOtherAddresses() {
    for (const address of ['10.0.0.1:9', 'localhost:9', '127.0.0.2:9', '127.0.0.1:', '127.0.0.1:0',
      '127.0.0.1:65536', '127.0.0.1:12x', ' 127.0.0.1:9', '[::1]:9']) {
      const run = startHost(['--data', makeData(), '--close-after-first-frame'], { ...process.env, VELMORA_DART_SIDE: address });
      assert.equal(await run.exited, 0, address);
      assert.match(run.stderr, /accepts only 127\.0\.0\.1:<port>/, address);
    }
  },

  // Without the variable the engine runs idle.
  async idleWithoutDartSide() {
    const env = { ...process.env };
    delete env.VELMORA_DART_SIDE;
    const run = startHost(['--data', makeData(), '--close-after-first-frame'], env);
    assert.equal(await run.exited, 0);
    assert.doesNotMatch(run.stderr, /velmora engine/);
  },
};

(async () => {
  const test = cases[caseName];
  if (!test || !wine || !hostExe) {
    console.error(`usage: engine_dll_test.js (${Object.keys(cases).join('|')}) --wine WINE --host EXE`);
    process.exit(2);
  }
  await test();
  console.log(`${caseName}: passed`);
  process.exit(0);
})().catch((e) => {
  console.error(`${caseName}: FAILED\n${e.stack}`);
  process.exit(1);
});

module.exports = { cases, codec };
