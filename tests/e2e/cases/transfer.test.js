'use strict';
// Upload, download and delete through "app.channel" against the local object
// server: each completion call before its reply, the access URL, the object
// byte for byte on the server and back, "test.log" written, no secret shown.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../harness');

const CHANNEL = 'app.channel';
const BUCKET = process.env.VELMORA_BUCKET_NAME || 'examplebucket-1250000000';
const DOMAIN = process.env.VELMORA_SERVICE_DOMAIN || 'example.com';

// Calls `method` and returns the reply together with the completion calls
// that arrived while it ran, checking that they came before the reply.
async function call(app, method, args) {
  const from = app.side.events.length;
  const reply = await app.side.invokeMethod(CHANNEL, method, args);
  const events = app.side.events.slice(from);
  const replyAt = events.findIndex((e) => e.event === 'response');
  const completions = events
    .map((e, i) => ({ e, i }))
    .filter(({ e }) => e.event === 'message' && e.channel === CHANNEL)
    .map(({ e, i }) => {
      const decoded = h.codecDecodeCall(e.bytes);
      return { ...decoded, args: h.toPlain(decoded.args), beforeReply: i < replyAt, expectsReply: e.replyId !== undefined };
    });
  return { reply, completions };
}

test('upload, download and delete through app.channel', async (t) => {
  h.setPosition(null);
  const work = h.makeWorkDir('transfer-server');
  const server = await h.startObjectServer(work);
  t.after(() => server.stop());
  const app = await h.launch(t, 'transfer', { config: h.localConfig(server) });
  await app.side.waitFor('first-frame');

  const content = crypto.randomBytes(300 * 1024 + 17);
  fs.writeFileSync(path.join(app.dir, 'source.bin'), content);
  const key = 'photos/\u665a\u971e 2026.bin';

  await t.test('upload', async () => {
    const { reply, completions } = await call(app, 'uploadFile', { path: 'source.bin', identifier: key });
    assert.deepEqual(reply, { kind: 'success', value: true });
    assert.equal(completions.length, 1);
    const [c] = completions;
    assert.equal(c.method, 'uploadFileCompletionHandle');
    assert.equal(c.beforeReply, true, 'the completion call comes before the reply');
    assert.equal(c.expectsReply, false);
    assert.deepEqual(c.args, {
      accessUrl: `https://${BUCKET}.cos.${server.account.Region}.${DOMAIN}/${key}`,
      path: 'source.bin',
      identifier: key,
    });
    assert.ok(fs.readFileSync(server.objectFile(key)).equals(content), 'the stored object differs');
  });

  await t.test('download', async () => {
    const { reply, completions } = await call(app, 'downloadFile', { path: 'copy.bin', identifier: key });
    assert.deepEqual(reply, { kind: 'success', value: true });
    assert.equal(completions.length, 1);
    assert.equal(completions[0].method, 'downloadFileCompletionHandle');
    assert.equal(completions[0].beforeReply, true);
    assert.deepEqual(completions[0].args, { success: true, path: 'copy.bin', identifier: key });
    assert.ok(fs.readFileSync(path.join(app.dir, 'copy.bin')).equals(content), 'the download differs');
  });

  await t.test('delete', async () => {
    const { reply, completions } = await call(app, 'deleteFile', { identifier: key });
    assert.deepEqual(reply, { kind: 'success', value: true });
    assert.equal(completions.length, 1);
    assert.equal(completions[0].method, 'deleteFileCompletionHandle');
    assert.equal(completions[0].beforeReply, true);
    assert.deepEqual(completions[0].args, { success: true });
    assert.equal(fs.existsSync(server.objectFile(key)), false);
  });

  await t.test('downloading the deleted object fails and keeps the local file', async () => {
    const { reply, completions } = await call(app, 'downloadFile', { path: 'copy.bin', identifier: key });
    assert.deepEqual(reply, { kind: 'success', value: false });
    assert.deepEqual(completions.map((c) => [c.method, c.args.success, c.beforeReply]),
      [['downloadFileCompletionHandle', false, true]]);
    assert.ok(fs.readFileSync(path.join(app.dir, 'copy.bin')).equals(content));
    const fresh = await call(app, 'downloadFile', { path: 'never.bin', identifier: key });
    assert.equal(fresh.reply.value, false);
    assert.equal(fs.existsSync(path.join(app.dir, 'never.bin')), false, 'a failed download left a file');
  });

  // A failure is never answered as success: the reply is false, like the
  // empty access URL of the completion call.
  await t.test('a failed upload answers false, with an empty access URL', async () => {
    const { reply, completions } = await call(app, 'uploadFile', { path: 'no-such-file.bin', identifier: 'x/y' });
    assert.deepEqual(reply, { kind: 'success', value: false });
    assert.deepEqual(completions.map((c) => [c.method, c.args.accessUrl, c.beforeReply]),
      [['uploadFileCompletionHandle', '', true]]);
    assert.equal(fs.existsSync(server.objectFile('x/y')), false);
  });

  await t.test('an unknown method is answered as not implemented', async () => {
    const { reply, completions } = await call(app, 'renameFile', { identifier: key });
    assert.deepEqual(reply, { kind: 'notImplemented' });
    assert.equal(completions.length, 0);
  });

  await t.test('malformed calls get an answer and break nothing', async () => {
    const garbage = await app.side.send(CHANNEL, Buffer.from([0xff, 0x07, 0x01]));
    assert.ok(Buffer.isBuffer(garbage));
    const truncated = await app.side.send(CHANNEL, Buffer.from('070a75706c6f616446696c650d02', 'hex'));
    assert.ok(Buffer.isBuffer(truncated));
    const noArgs = await call(app, 'deleteFile', null);
    assert.equal(noArgs.reply.kind, 'error');
    assert.equal(noArgs.completions.length, 0);
    const wrongType = await call(app, 'downloadFile', { path: 7, identifier: key });
    assert.equal(wrongType.reply.kind, 'error');
    // Still answering properly afterwards.
    const again = await call(app, 'deleteFile', { identifier: key });
    assert.deepEqual(again.reply, { kind: 'success', value: true });
  });

  const { code, stdout } = await h.closeAndWait(app);
  assert.equal(code, 0);
  const log = fs.readFileSync(path.join(app.dir, 'test.log'), 'latin1');
  assert.ok(h.lines(log).length > 0, 'test.log is empty');
  assert.match(stdout, /ErrorInfo=/, 'the failed operations print their fields');
  for (const [where, text] of [['standard output', stdout], ['test.log', log]]) {
    assert.equal(text.includes(server.account.SecretKey), false, `the secret key shows in ${where}`);
  }
});
