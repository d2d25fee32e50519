'use strict';
// Runs velmora.exe whole under Wine for one test: a private copy of the
// bundle (hard links), its own working folder and configuration, the local
// object server, and the engine's Dart side. Nothing here is shared between
// tests except the Wine prefix, whose Documents folder the tests that touch it
// lock through ctest.

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const WINE = process.env.WINE || '/usr/lib/wine/wine64';
const BUNDLE = process.env.VELMORA_BUNDLE;
const WORK_ROOT = process.env.VELMORA_E2E_WORK || os.tmpdir();
const WINTOOL = process.env.VELMORA_WINTOOL || (BUNDLE && path.join(BUNDLE, 'e2e_wintool.exe'));

// The twelve plugin libraries, in registration order.
const PLUGINS = [
  ['AudioplayersWindowsPlugin', 'audioplayers_windows_plugin.dll'],
  ['FileSelectorWindows', 'file_selector_windows_plugin.dll'],
  ['GalPluginCApi', 'gal_plugin.dll'],
  ['IrondashEngineContextPluginCApi', 'irondash_engine_context_plugin.dll'],
  ['IsarFlutterLibsPlugin', 'isar_flutter_libs_plugin.dll'],
  ['MediaKitLibsWindowsVideoPluginCApi', 'media_kit_libs_windows_video_plugin.dll'],
  ['MediaKitVideoPluginCApi', 'media_kit_video_plugin.dll'],
  ['PermissionHandlerWindowsPlugin', 'permission_handler_windows_plugin.dll'],
  ['RecordWindowsPluginCApi', 'record_windows_plugin.dll'],
  ['ScreenBrightnessWindowsPlugin', 'screen_brightness_windows_plugin.dll'],
  ['SuperNativeExtensionsPluginCApi', 'super_native_extensions_plugin.dll'],
  ['UrlLauncherWindows', 'url_launcher_windows_plugin.dll'],
];

function requireBundle() {
  if (!BUNDLE || !fs.existsSync(path.join(BUNDLE, 'velmora.exe'))) {
    throw new Error(`no velmora.exe in VELMORA_BUNDLE=${BUNDLE}`);
  }
}

function linkOrCopy(from, to) {
  try {
    fs.linkSync(from, to);
  } catch {
    fs.copyFileSync(from, to);
  }
}

// Test folders go when the test process ends, unless VELMORA_E2E_KEEP=1
// asks to keep them for a look.
const toRemove = [];
process.on('exit', () => {
  if (process.env.VELMORA_E2E_KEEP === '1') return;
  for (const dir of toRemove) {
    try { fs.rmSync(dir, { recursive: true, force: true }); } catch { /* still in use */ }
  }
});
function removeLater(dir) {
  toRemove.push(dir);
}

// An empty folder of the test's own.
function makeWorkDir(name) {
  const dir = fs.mkdtempSync(path.join(WORK_ROOT, `${name}-`));
  removeLater(dir);
  return dir;
}

// A bundle of the test's own: every program and library of the build's
// bundle, and a data folder whose configuration the test may change.
// `omit` names files to leave out (e.g. a plugin library).
function makeBundle(name, { omit = [] } = {}) {
  requireBundle();
  const dir = fs.mkdtempSync(path.join(WORK_ROOT, `${name}-`));
  removeLater(dir);
  for (const entry of fs.readdirSync(BUNDLE)) {
    if (omit.includes(entry)) continue;
    if (!/\.(exe|dll)$/i.test(entry)) continue;
    linkOrCopy(path.join(BUNDLE, entry), path.join(dir, entry));
  }
  fs.cpSync(path.join(BUNDLE, 'data'), path.join(dir, 'data'), { recursive: true });
  return dir;
}

function configPath(dir) {
  return path.join(dir, 'data', 'flutter_assets', 'assets', 'file', 'cos_config.json');
}

function writeConfig(dir, values) {
  fs.writeFileSync(configPath(dir), JSON.stringify(values, null, 2));
}

// The prefix's Documents folder (a real folder in the test prefix).
function documentsDir() {
  const prefix = process.env.WINEPREFIX;
  if (!prefix) throw new Error('WINEPREFIX is not set: run inside scripts/wine-session.sh');
  const users = path.join(prefix, 'drive_c', 'users');
  const user = process.env.USER && fs.existsSync(path.join(users, process.env.USER, 'Documents'))
    ? process.env.USER
    : fs.readdirSync(users).find((u) => fs.existsSync(path.join(users, u, 'Documents')) && u !== 'Public');
  return path.join(users, user, 'Documents');
}

function positionFile() {
  return path.join(documentsDir(), 'velmora', 'window_position.dat');
}

const NOT_STORED = -2147483648;

function encodePosition([x, y, width, height]) {
  const b = Buffer.alloc(16);
  [x, y, width, height].forEach((v, i) => b.writeInt32LE(v, i * 4));
  return b;
}

function decodePosition(buffer) {
  const out = [];
  for (let i = 0; i + 4 <= buffer.length && i < 16; i += 4) out.push(buffer.readInt32LE(i));
  return out;
}

// Sets the stored position: null removes the file, a 4-array writes it.
function setPosition(value, { folder = true } = {}) {
  const dir = path.dirname(positionFile());
  if (folder) fs.mkdirSync(dir, { recursive: true });
  else fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(positionFile(), { force: true });
  if (value) fs.writeFileSync(positionFile(), Buffer.isBuffer(value) ? value : encodePosition(value));
}

function readPosition() {
  try {
    return decodePosition(fs.readFileSync(positionFile()));
  } catch {
    return null;
  }
}

// Starts velmora.exe in `dir` (its working folder) with the given arguments
// and environment. Resolves to a handle whose `exited` promise gives
// { code, stdout, stderr }.
function startVelmora(dir, args = [], env = {}) {
  const child = spawn(WINE, [path.join(dir, 'velmora.exe'), ...args], {
    cwd: dir,
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const run = { child, stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  const waiters = [];
  const check = () => {
    for (let i = waiters.length - 1; i >= 0; i--) {
      if (waiters[i].test(run.stdout)) {
        waiters[i].resolve(run.stdout);
        waiters.splice(i, 1);
      }
    }
  };
  child.stdout.on('data', (d) => {
    run.stdout += d;
    check();
  });
  child.stderr.on('data', (d) => {
    run.stderr += d;
  });
  run.exited = new Promise((resolve) => {
    child.on('close', (code) => {
      run.code = code;
      for (const w of waiters) w.reject(new Error(`velmora exited (${code}) before ${w.what}\n${run.stdout}\n${run.stderr}`));
      waiters.length = 0;
      resolve({ code, stdout: run.stdout, stderr: run.stderr });
    });
  });
  // Resolves once standard output matches `pattern`.
  run.waitForOutput = (pattern, what = String(pattern)) =>
    new Promise((resolve, reject) => {
      const test = (s) => (typeof pattern === 'string' ? s.includes(pattern) : pattern.test(s));
      if (test(run.stdout)) return resolve(run.stdout);
      if (run.code !== undefined) return reject(new Error(`velmora exited before ${what}`));
      waiters.push({ test, resolve, reject, what });
    });
  run.kill = () => {
    if (run.code === undefined) child.kill('SIGKILL');
    return run.exited;
  };
  return run;
}

// Runs the window helper inside the same Wine session; returns its JSON.
function wintool(...args) {
  const out = execFileSync(WINE, [WINTOOL, ...args.map(String)], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const line = out.trim().split(/\r?\n/).pop();
  return JSON.parse(line);
}

// The local object server, a process of this test alone. Resolves once it
// listens; `stop()` ends it.
async function startObjectServer(dir) {
  const source = process.env.VELMORA_SOURCE_DIR || path.resolve(__dirname, '..', '..');
  const script = path.join(source, 'tests', 'server', 'server.js');
  const dataDir = path.join(dir, 'server-data');
  const child = spawn(process.execPath, [script, '--dir', dataDir], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const port = await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('close', (code) => reject(new Error(`object server ended (${code}): ${err}`)));
  });
  const account = require(path.join(source, 'tests', 'server', 'account.json'));
  return {
    port,
    account,
    dataDir,
    // Where s3rver keeps an object's bytes.
    objectFile(key) {
      return path.join(dataDir, account.Bucket, `${key}._S3rver_object`);
    },
    stop() {
      child.kill();
      return new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on('close', resolve)));
    },
  };
}

// A configuration that points the storage SDK at the local server.
function localConfig(server, extra = {}) {
  return {
    SecretId: server.account.SecretId,
    SecretKey: server.account.SecretKey,
    Region: server.account.Region,
    DestDomain: `127.0.0.1:${server.port}`,
    IsDomainSameToHost: false,
    LogoutType: 1,
    LogLevel: 4,
    ...extra,
  };
}

// One whole program run: its own bundle, the Dart side listening, velmora
// started with it. `t` (the node:test context) gets the clean-up.
async function launch(t, name, { args = [], env = {}, omit = [], config, dartSide = true } = {}) {
  const { DartSide } = require('./lib/dart_side');
  const dir = makeBundle(name, { omit });
  if (config) writeConfig(dir, config);
  const side = dartSide ? await DartSide.listen() : null;
  const run = startVelmora(dir, args, side ? { ...env, VELMORA_DART_SIDE: side.address } : env);
  t.after(async () => {
    await run.kill();
    if (side) side.close();
  });
  return { dir, side, run };
}

// Closes the window through the engine as the user would, and waits for
// the program to end.
async function closeAndWait(app) {
  await app.side.closeWindow();
  return app.run.exited;
}

const codec = require('./lib/standard_codec');

function codecDecodeCall(bytes) {
  return codec.decodeMethodCall(bytes);
}

function lines(text) {
  return text.split(/\r?\n/).filter((l) => l.length > 0);
}

module.exports = {
  PLUGINS,
  NOT_STORED,
  makeBundle,
  configPath,
  writeConfig,
  documentsDir,
  positionFile,
  setPosition,
  readPosition,
  encodePosition,
  startVelmora,
  wintool,
  startObjectServer,
  localConfig,
  launch,
  closeAndWait,
  lines,
  makeWorkDir,
  WINTOOL,
  codecDecodeCall,
  toPlain: codec.toPlain,
};
