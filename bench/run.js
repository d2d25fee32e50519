'use strict';
// The benchmark's driver, run by bench/run.sh inside a Wine session. It
// starts nginx on 127.0.0.1 with its storage in RAM, then runs rounds in
// which velmora and its peers and limits take turns, and prints one table
// row per figure: the median of the rounds with their minimum and maximum.
//
//   node bench/run.js [--rounds N] [--ops N] [--pty-ops N] [--size MiB] [--budget S] [--on-disk]
//
// Environment: VELMORA_BUILD_DIR (the build with the bundle and the bench
// programs), WINEPREFIX and DISPLAY (set by scripts/wine-session.sh).

const { spawn, spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const { DartSide, codec } = require(path.join(ROOT, 'tests', 'e2e', 'lib', 'dart_side'));

const WINE = '/usr/lib/wine/wine64';
const BUILD = path.resolve(process.env.VELMORA_BUILD_DIR || path.join(ROOT, 'build'));
const BUNDLE = path.join(BUILD, 'bundle');
const MIB = 1024 * 1024;

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const value = Number(process.argv[i + 1]);
  if (!Number.isFinite(value) || value <= 0) throw new Error(`${name} needs a positive number`);
  return value;
}
const ROUNDS = option('--rounds', 7);
const OPS = option('--ops', 30);          // 1-byte operation triples per round, stdout a pipe
const PTY_OPS = option('--pty-ops', 4);   // the same on a pseudo-terminal (each ~0.4 s)
const SIZE_MIB = option('--size', 1024);
const BUDGET_S = option('--budget', 780);  // no new round after this, once 5 are done
// Storage, files and download targets on the build folder's disk instead of
// RAM: what flushing a download to the disk costs.
const ON_DISK = process.argv.includes('--on-disk');
const STEP_TIMEOUT_MS = 120000;            // any one process or transfer
// After each measured start: the wineserver cleans up after the program
// that ended, which must not fall into the next start.
const SETTLE_MS = 300;

const started = Date.now();
const log = (...a) => process.stderr.write(`[bench ${((Date.now() - started) / 1000).toFixed(0)}s] ${a.join(' ')}\n`);
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const now = () => process.hrtime.bigint();
const sleep = (t) => new Promise((r) => setTimeout(r, t));
const winPath = (p) => 'Z:' + p.replace(/\//g, '\\');

// --- everything started here is stopped again, by PID ----------------------
const children = new Set();
function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
let work = null;
let mounted = false;
function cleanUp() {
  // nginx's master takes its workers down on TERM, not on KILL.
  for (const c of children) { try { c.kill(c.spawnfile === 'nginx' ? 'SIGTERM' : 'SIGKILL'); } catch { /* gone */ } }
  if (work) {
    try { fs.rmSync(work, { recursive: true, force: true }); } catch { /* busy */ }
    if (mounted) spawnSync('umount', [work]);
    try { fs.rmSync(work, { recursive: true, force: true }); } catch { /* busy */ }
  }
}
process.on('exit', cleanUp);
process.on('SIGINT', () => process.exit(130));
process.on('SIGTERM', () => process.exit(143));

// Resolves with the exit code once the child's output is read, or shortly
// after it exited when something it started still holds its pipes (a Wine
// helper process, say).
function ended(child, graceMs = 2000) {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => { if (!done) { done = true; resolve(child.exitCode === null ? child.signalCode : child.exitCode); } };
    child.once('close', finish);
    const onExit = () => setTimeout(() => {
      if (!done && process.env.VELMORA_BENCH_VERBOSE) log(`(${path.basename(child.spawnargs[1] || child.spawnfile)} ${child.spawnargs[2] || ''}: its pipes outlived it)`);
      finish();
    }, graceMs);
    if (child.exitCode !== null || child.signalCode !== null) onExit(); else child.once('exit', onExit);
  });
}

// Fails with the step's name when it takes longer than `limitMs`.
async function step(name, promise, limitMs = STEP_TIMEOUT_MS) {
  if (process.env.VELMORA_BENCH_VERBOSE) log(name);
  let timer;
  try {
    return await Promise.race([promise, new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${name} took more than ${limitMs / 1000} s`)), limitMs);
    })]);
  } finally {
    clearTimeout(timer);
  }
}

// Runs a program to its end; resolves { code, stdout, stderr, ms } (ms from
// spawn to exit). Rejects after STEP_TIMEOUT_MS.
function run(file, args, { cwd, env } = {}) {
  return new Promise((resolve, reject) => {
    const t0 = now();
    const child = track(spawn(file, args, { cwd, env: env || process.env, stdio: ['ignore', 'pipe', 'pipe'] }));
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${path.basename(file)} ${args[0] || ''} took too long`)); }, STEP_TIMEOUT_MS);
    let elapsed;
    child.once('exit', () => { elapsed = ms(t0); });
    ended(child).then((code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr, ms: elapsed === undefined ? ms(t0) : elapsed });
    });
  });
}
async function runOk(file, args, opts) {
  const r = await run(file, args, opts);
  if (r.code !== 0) throw new Error(`${path.basename(file)} ${args.join(' ')} failed (${r.code}): ${r.stderr.slice(-2000)}`);
  return r;
}
const wine = (exe, args, opts) => runOk(WINE, [path.join(BUNDLE, exe), ...args], opts);
const lastJson = (text) => JSON.parse(text.trim().split(/\r?\n/).pop());

// --- RAM storage and nginx ---------------------------------------------------
function makeWork() {
  const shm = '/dev/shm';
  const type = spawnSync('stat', ['-f', '-c', '%T', shm], { encoding: 'utf8' }).stdout.trim();
  if (ON_DISK) {
    const base = path.join(BUILD, 'bench');
    fs.mkdirSync(base, { recursive: true });
    work = fs.mkdtempSync(path.join(base, 'work-'));
  } else if (type === 'tmpfs') {
    work = fs.mkdtempSync(path.join(shm, 'velmora-bench-'));
  } else {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-bench-'));
    const m = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${SIZE_MIB * 5 + 512}m`, 'tmpfs', work]);
    if (m.status !== 0) throw new Error('no tmpfs: /dev/shm is not one and mounting one failed');
    mounted = true;
  }
  for (const d of ['objects', 'nginx-tmp', 'files']) fs.mkdirSync(path.join(work, d));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function startNginx() {
  const port = await freePort();
  const tmp = path.join(work, 'nginx-tmp');
  const conf = path.join(tmp, 'nginx.conf');
  fs.writeFileSync(conf, `daemon off;
${process.getuid() === 0 ? 'user root;' : ''}
worker_processes 2;
pid ${tmp}/nginx.pid;
error_log ${tmp}/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 0;
  client_max_body_size 0;
  client_body_buffer_size 1m;
  client_body_temp_path ${tmp}/body;
  proxy_temp_path ${tmp}/proxy;
  fastcgi_temp_path ${tmp}/fastcgi;
  uwsgi_temp_path ${tmp}/uwsgi;
  scgi_temp_path ${tmp}/scgi;
  server {
    listen 127.0.0.1:${port};
    root ${work}/objects;
    location / {
      dav_methods PUT DELETE;
      create_full_put_path on;
      dav_access user:rw;
    }
  }
}
`);
  const child = track(spawn('nginx', ['-p', tmp, '-c', conf, '-e', `${tmp}/error.log`], { stdio: ['ignore', 'ignore', 'pipe'] }));
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  for (let i = 0; i < 100; i++) {
    if (spawnSync('curl', ['-s', '-o', '/dev/null', `http://127.0.0.1:${port}/`]).status === 0) return { port, child };
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error(`nginx did not start: ${err}`);
}

// --- statistics and the table --------------------------------------------------
const samples = new Map();  // figure key -> numbers, one per round
function add(key, value) {
  if (!Number.isFinite(value)) return;
  if (!samples.has(key)) samples.set(key, []);
  samples.get(key).push(value);
}
function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}
function stat(key) {
  const v = samples.get(key);
  if (!v || !v.length) return null;
  return { med: median(v), min: Math.min(...v), max: Math.max(...v), n: v.length };
}
function cell(key, digits) {
  const s = stat(key);
  if (!s) return '—';
  const f = (x) => x.toFixed(digits);
  return `${f(s.med)} (${f(s.min)}-${f(s.max)})`;
}
// Each round measures both sides next to each other, so the ratio is taken
// per round and its median given: a drift of the machine between rounds
// then cancels out.
function perRound(a, b, f) {
  const x = samples.get(a);
  const y = samples.get(b);
  if (!x || !y || !x.length || !y.length) return null;
  if (x.length !== y.length) return f(median(x), median(y));
  return median(x.map((v, i) => f(v, y[i])));
}
function ratio(a, b) {
  const r = perRound(a, b, (v, w) => v / w);
  return r === null || !Number.isFinite(r) ? '—' : r.toFixed(2);
}
const mibps = (bytes, seconds) => bytes / MIB / seconds;

// --- velmora over its Dart side ----------------------------------------------
function readStatus(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const kb = (name) => Number((new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text) || [])[1]);
    return { rss: kb('VmRSS') / 1024, hwm: kb('VmHWM') / 1024 };
  } catch {
    return null;
  }
}

// The Linux process that runs velmora.exe: wine64 turns into it (exec), but
// under `script` it is a grandchild; found by its command line.
function findWinePid(parentPid, exeName) {
  const queue = [parentPid];
  while (queue.length) {
    const pid = queue.shift();
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (cmd.includes(exeName)) return pid;
    } catch { /* gone */ }
    let kids = [];
    try { kids = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number); } catch { /* none */ }
    queue.push(...kids);
  }
  return null;
}

class Velmora {
  // mode: 'pipe' (standard output a pipe) or 'pty' (a pseudo-terminal, via script).
  static async start(bundle, mode) {
    const v = new Velmora();
    v.side = await DartSide.listen();
    const env = { ...process.env, VELMORA_DART_SIDE: v.side.address };
    const exe = path.join(bundle, 'velmora.exe');
    v.t0 = now();
    v.stamps = {};
    if (mode === 'pipe') {
      v.child = track(spawn(WINE, [exe], { cwd: bundle, env, stdio: ['ignore', 'pipe', 'pipe'] }));
    } else {
      const quoted = `'${WINE}' '${exe.replace(/'/g, "'\\''")}'`;
      v.child = track(spawn('script', ['-qfec', quoted, '/dev/null'], { cwd: bundle, env, stdio: ['pipe', 'pipe', 'pipe'] }));
    }
    v.stdout = '';
    v.child.stdout.setEncoding('latin1');
    v.child.stdout.on('data', (d) => {
      v.stdout += d;
      if (v.stamps.main === undefined && v.stdout.includes('wWinMain')) v.stamps.main = ms(v.t0);
    });
    v.child.stderr.on('data', () => {});
    v.exited = ended(v.child);
    const timer = setTimeout(() => v.child.kill('SIGKILL'), STEP_TIMEOUT_MS * 3);
    v.exited.then(() => clearTimeout(timer));
    await Promise.race([v.side.waitFor('first-frame', { timeoutMs: 60000 }),
      v.exited.then(() => { throw new Error(`velmora ended before its first frame:\n${v.stdout}`); })]);
    v.stamps.frame = ms(v.t0);
    v.pid = findWinePid(v.child.pid, 'velmora.exe');
    return v;
  }

  // One method call through "app.channel"; resolves with its time in ms.
  // Anything but a true reply ends the run: no figure from a failed call.
  async call(method, args) {
    const t0 = now();
    let timer;
    const answer = await Promise.race([
      this.side.send('app.channel', codec.encodeMethodCall(method, args)),
      new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${method} took too long`)), STEP_TIMEOUT_MS); }),
    ]).finally(() => clearTimeout(timer));
    const elapsed = ms(t0);
    const reply = codec.decodeEnvelope(answer);
    if (reply.kind !== 'success' || reply.value !== true) {
      throw new Error(`${method} ${JSON.stringify(args)} answered ${JSON.stringify(codec.toPlain(reply))}\n${this.stdout.slice(-3000)}`);
    }
    return elapsed;
  }

  memory() { return this.pid ? readStatus(this.pid) : null; }

  async close() {
    try { await this.side.closeWindow(); } catch { /* already gone */ }
    const code = await Promise.race([this.exited, sleep(15000).then(() => 'hung')]);
    if (code === 'hung') {
      this.child.kill('SIGKILL');
      if (this.pid && this.pid !== this.child.pid) { try { process.kill(this.pid, 'SIGKILL'); } catch { /* gone */ } }
    }
    this.side.close();
    return code;
  }
}

// --- the measurements ------------------------------------------------------------
let port;
let files;
let bundle;
let stripped = null;  // the window program with the 13 libraries stripped of debug sections

// The same 13 libraries without their debug sections (static run-time
// objects bring DWARF sections along), to see what mapping those costs.
function makeStripped() {
  const strip = 'x86_64-w64-mingw32-strip';
  if (spawnSync(strip, ['--version']).status !== 0) return null;
  const dir = path.join(work, 'stripped');
  fs.mkdirSync(dir);
  const names = fs.readdirSync(BUNDLE).filter((e) => /\.dll$/i.test(e)).concat('bench_window_dlls.exe');
  for (const name of names) fs.copyFileSync(path.join(BUNDLE, name), path.join(dir, name));
  if (spawnSync(strip, names.map((n) => path.join(dir, n))).status !== 0) return null;
  return path.join(dir, 'bench_window_dlls.exe');
}

// One window program run to its shown window: a watcher started first (so its
// own start-up is not in the figure) reports the window visible.
async function windowStart(exe, title, key, { start } = {}) {
  const watcher = track(spawn(WINE, [path.join(BUNDLE, 'bench_window.exe'), 'watch', title, '30000', start ? '' : 'close'],
    { cwd: BUNDLE, stdio: ['ignore', 'pipe', 'pipe'] }));
  watcher.stdout.setEncoding('utf8');
  let out = '';
  const seen = (word) => new Promise((resolve, reject) => {
    const check = () => { if (out.includes(word)) { resolve(); return true; } if (out.includes('timeout')) { reject(new Error(`${title} never became visible`)); return true; } return false; };
    if (check()) return;
    watcher.stdout.on('data', (d) => { out += d; check(); });
    ended(watcher, 100).then(() => { if (!check()) reject(new Error(`the watcher ended: ${out}`)); });
  });
  await seen('ready');
  let result;
  if (start) {
    // velmora, kept running for the operations that follow
    const visible = seen('visible');
    visible.catch(() => {});  // awaited below; a failed start reports first
    const v = await start();
    await visible;
    result = { visibleMs: ms(v.t0), v };
    add(`${key}.main`, v.stamps.main);
    add(`${key}.frame`, v.stamps.frame);
    add(`${key}.visible`, result.visibleMs);
  } else {
    const t0 = now();
    const file = path.isAbsolute(exe) ? exe : path.join(BUNDLE, exe);
    const child = track(spawn(WINE, [file], { cwd: path.dirname(file), stdio: ['ignore', 'pipe', 'pipe'] }));
    let text = '';
    let mainMs;
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => { text += d; if (mainMs === undefined && text.includes('wWinMain')) mainMs = ms(t0); });
    const closed = ended(child, 100);
    await seen('visible');
    const visibleMs = ms(t0);
    const mem = readStatus(child.pid);
    const code = await Promise.race([closed, sleep(15000).then(() => 'hung')]);
    if (code === 'hung') child.kill('SIGKILL');
    add(`${key}.main`, mainMs);
    add(`${key}.visible`, visibleMs);
    if (mem) add(`${key}.rss`, mem.rss);
  }
  // Its output is in: the pipes a Wine helper may have taken along do not matter.
  await step('the window watcher', ended(watcher, 100), 40000);
  await sleep(SETTLE_MS);
  return result;
}

async function smallOps(v, key, count, round, budgetMs) {
  const t = { up: [], down: [], del: [] };
  const deadline = Date.now() + budgetMs;
  for (let i = 0; i < count && Date.now() < deadline; i++) {
    const id = `bench/${key}-${round}-${i}`;
    t.up.push(await v.call('uploadFile', { path: winPath(files.one), identifier: id }));
    t.down.push(await v.call('downloadFile', { path: winPath(files.oneDown), identifier: id }));
    t.del.push(await v.call('deleteFile', { identifier: id }));
  }
  for (const op of ['up', 'down', 'del']) if (t[op].length) add(`${key}.${op}`, median(t[op]));
  return t.up.length;
}

async function curlSmall(round) {
  const t = { up: [], down: [], del: [] };
  const url = (i) => `http://127.0.0.1:${port}/bench/curl-${round}-${i}`;
  for (let i = 0; i < OPS; i++) {
    t.up.push((await runOk('curl', ['-sSf', '-o', '/dev/null', '-T', files.one, url(i)])).ms);
    t.down.push((await runOk('curl', ['-sSf', '-o', files.curlDown, url(i)])).ms);
    t.del.push((await runOk('curl', ['-sSf', '-o', '/dev/null', '-X', 'DELETE', url(i)])).ms);
  }
  for (const op of ['up', 'down', 'del']) add(`curl.${op}`, median(t[op]));
}

async function rawSmall(round) {
  const r = lastJson((await wine('bench_net.exe', ['small', String(port), `bench/raw-${round}`, String(OPS)])).stdout);
  add('raw.up', median(r.put));
  add('raw.down', median(r.get));
  add('raw.del', median(r.delete));
}

// RSS of velmora sampled while `promise` runs; the largest seen.
async function sampled(v, promise) {
  let peak = 0;
  const timer = setInterval(() => { const m = v.memory(); if (m) peak = Math.max(peak, m.rss); }, 10);
  try {
    return { value: await promise, peak };
  } finally {
    clearInterval(timer);
    const m = v.memory();
    if (m) peak = Math.max(peak, m.rss);
  }
}

function sameFile(a, b) {
  return spawnSync('cmp', ['-s', a, b]).status === 0;
}

async function bigTransfers(v, round) {
  const bytes = fs.statSync(files.big).size;
  const url = `http://127.0.0.1:${port}/bench/big-curl`;
  let peak = 0;
  const steps = {
    async velmoraUp() {
      const r = await sampled(v, v.call('uploadFile', { path: winPath(files.big), identifier: 'bench/big-velmora' }));
      add('velmora.bigup', mibps(bytes, r.value / 1000));
      peak = Math.max(peak, r.peak);
      if (round === 0 && !sameFile(files.big, path.join(work, 'objects', 'bench', 'big-velmora'))) throw new Error('the uploaded object differs from the file');
    },
    async velmoraDown() {
      const r = await sampled(v, v.call('downloadFile', { path: winPath(files.bigDown), identifier: 'bench/big-velmora' }));
      add('velmora.bigdown', mibps(bytes, r.value / 1000));
      peak = Math.max(peak, r.peak);
      if (!sameFile(files.big, files.bigDown)) throw new Error('the downloaded file differs');
      fs.rmSync(files.bigDown);
    },
    async curlUp() {
      const r = await runOk('curl', ['-sSf', '-o', '/dev/null', '-w', '%{time_total}', '-T', files.big, url]);
      add('curl.bigup', mibps(bytes, Number(r.stdout)));
    },
    async curlMd5Up() {
      const t0 = now();
      const [, sum] = await Promise.all([
        runOk('curl', ['-sSf', '-o', '/dev/null', '-T', files.big, `${url}-md5`]),
        runOk('md5sum', [files.big]),
      ]);
      add('curlmd5.bigup', mibps(bytes, ms(t0) / 1000));
      files.md5 = sum.stdout.split(/\s+/)[0];
      fs.rmSync(path.join(work, 'objects', 'bench', 'big-curl-md5'), { force: true });
    },
    async curlDown() {
      const r = await runOk('curl', ['-sSf', '-o', files.curlDown, '-w', '%{time_total}', url]);
      add('curl.bigdown', mibps(bytes, Number(r.stdout)));
      fs.rmSync(files.curlDown);
    },
    async md5() {
      const r = lastJson((await wine('bench_md5.exe', [winPath(files.big), '4'])).stdout);
      if (files.md5 && r.md5 !== files.md5) throw new Error(`the SDK's MD5 ${r.md5} differs from md5sum's ${files.md5}`);
      add('md5.limit', mibps(r.bytes, r.seconds));
    },
    async rawSend() {
      const r = lastJson((await wine('bench_net.exe', ['send', String(port), 'bench/big-raw', String(bytes), '4'])).stdout);
      add('raw.bigup', mibps(r.bytes, r.seconds));
      fs.rmSync(path.join(work, 'objects', 'bench', 'big-raw'), { force: true });
    },
    async rawRecv() {
      const r = lastJson((await wine('bench_net.exe', ['recv', String(port), 'bench/big-curl', winPath(files.rawDown), '1'])).stdout);
      add('raw.bigdown', mibps(r.bytes, r.seconds));
      fs.rmSync(files.rawDown);
    },
  };
  // Uploads first (the downloads read their objects), each side in turn;
  // every other round the other way round, so that a drift of the machine
  // does not always fall on the same side.
  let ups = ['velmoraUp', 'md5', 'curlMd5Up', 'curlUp', 'rawSend'];
  let downs = ['velmoraDown', 'rawRecv', 'curlDown'];
  if (round % 2) { ups = ups.reverse(); downs = downs.reverse(); }
  for (const s of [...ups, ...downs]) await steps[s]();
  add('velmora.peak', peak);
  for (const name of ['big-velmora', 'big-curl', 'big-curl-md5', 'big-raw']) fs.rmSync(path.join(work, 'objects', 'bench', name), { force: true });
}

async function round(r) {
  // Start-up: the window program alone, with velmora's libraries, velmora.
  await step('minimal window start', windowStart('bench_window.exe', 'bench-window', 'window'));
  await step('window + 13 libraries start', windowStart('bench_window_dlls.exe', 'bench-window', 'windowdlls'));
  await step('window + all imports start', windowStart('bench_window_imports.exe', 'bench-window', 'windowimp'));
  if (stripped) await step('window + 13 stripped libraries start', windowStart(stripped, 'bench-window', 'windowstrip'));
  await step('traced minimal window start', traceStart('bench_window.exe', BUNDLE, 'window'));
  await step('traced window + imports start', traceStart('bench_window_imports.exe', BUNDLE, 'windowimp'));
  await step('traced velmora start', traceStart('velmora.exe', bundle, 'velmora'));
  const { v } = await step('velmora start', windowStart(null, 'velmora', 'velmora', { start: () => Velmora.start(bundle, 'pipe') }));
  try {
    await sleep(200);
    const idle = v.memory();
    if (idle) { add('velmora.idle', idle.rss); add('velmora.hwm0', idle.hwm); }
    const small = await step('1-byte operations, pipe', sampled(v, smallOps(v, 'pipe', OPS, r, 60000)));
    add('velmora.small', small.peak);
    const after = v.memory();
    if (after) add('velmora.hwm1', after.hwm);
    await step('raw small requests', rawSmall(r));
    await step('curl small requests', curlSmall(r));
    await step('large transfers', bigTransfers(v, r), STEP_TIMEOUT_MS * 4);
    const end = v.memory();
    if (end) add('velmora.hwm2', end.hwm);
  } finally {
    await step('velmora close', v.close(), 30000);
    await sleep(SETTLE_MS);
  }
  // The pseudo-terminal: every character of the print-outs is a write.
  const p = await step('velmora start on a pseudo-terminal', Velmora.start(bundle, 'pty'));
  try {
    await step('1-byte operations, pseudo-terminal', smallOps(p, 'pty', PTY_OPS, r, 30000), 60000);
  } finally {
    await step('velmora close (pseudo-terminal)', p.close(), 30000);
  }
}

// Where the time before wWinMain goes: the program once more with Wine's
// loader reporting each library it maps (+loaddll, one line each, so the
// trace itself costs little). Its lines are stamped as they arrive: spawn to
// the first line is Wine's own start (preloader, ntdll, the server, the
// executable mapped); from there to the last library mapped is loading the
// imports (split into Wine's libraries and the project's); from the last
// library to the line printed on entering wWinMain are the libraries'
// initialisers and the program's static initialisers.
async function traceStart(exe, cwd, key) {
  const t0 = now();
  const child = track(spawn(WINE, [path.join(cwd, exe)], {
    cwd, env: { ...process.env, WINEDEBUG: '+timestamp,+loaddll' }, stdio: ['ignore', 'pipe', 'pipe'] }));
  const loads = [];  // [wine ms, native?]
  let first = null;
  let mainAt = null;
  let err = '';
  let out = '';
  child.stderr.setEncoding('latin1');
  child.stderr.on('data', (d) => {
    if (first === null) first = ms(t0);
    err += d;
    let i;
    while ((i = err.indexOf('\n')) >= 0) {
      const line = err.slice(0, i);
      err = err.slice(i + 1);
      const m = /^(\d+\.\d+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"([^"]+)" at \S+: (\w+)/.exec(line);
      if (m && mainAt === null) loads.push([Number(m[1]) * 1000, m[3] === 'native', ms(t0)]);
    }
  });
  child.stdout.on('data', (d) => { out += d; if (mainAt === null && out.includes('wWinMain')) mainAt = ms(t0); });
  const closed = ended(child);
  const deadline = Date.now() + 30000;
  while (mainAt === null && Date.now() < deadline && child.exitCode === null) await sleep(5);
  child.kill('SIGKILL');
  await closed;
  await sleep(SETTLE_MS);
  if (mainAt === null || loads.length < 2) return;
  let system = 0;
  let project = 0;
  for (let i = 1; i < loads.length; i++) {
    const d = loads[i][0] - loads[i - 1][0];
    if (loads[i][1]) project += d; else system += d;
  }
  const firstLoad = loads[0][2];
  const lastLoad = firstLoad + (loads[loads.length - 1][0] - loads[0][0]);
  add(`${key}.tstart`, firstLoad);
  add(`${key}.tsystem`, system);
  add(`${key}.tproject`, project);
  add(`${key}.tinit`, Math.max(0, mainAt - lastLoad));
  add(`${key}.tmain`, mainAt);
}


function makeBundle() {
  const dir = path.join(work, 'bundle');
  fs.mkdirSync(dir);
  for (const entry of fs.readdirSync(BUNDLE)) {
    if (/\.(exe|dll)$/i.test(entry) && !entry.startsWith('bench_')) fs.copyFileSync(path.join(BUNDLE, entry), path.join(dir, entry));
  }
  fs.cpSync(path.join(BUNDLE, 'data'), path.join(dir, 'data'), { recursive: true });
  const config = path.join(dir, 'data', 'flutter_assets', 'assets', 'file', 'cos_config.json');
  const values = JSON.parse(fs.readFileSync(config, 'utf8'));
  // nginx checks no signature; the SDK signs all the same.
  Object.assign(values, { SecretId: 'AKIDbenchmark', SecretKey: 'benchmark-secret', DestDomain: `127.0.0.1:${port}` });
  fs.writeFileSync(config, JSON.stringify(values, null, 2));
  return dir;
}

function table() {
  const rows = [];
  const row = (...c) => rows.push(`| ${c.join(' | ')} |`);
  const named = (name, key, digits) => (stat(key) ? `${name}: ${cell(key, digits)}` : '—');
  const size = SIZE_MIB === 1024 ? '1 GiB' : `${SIZE_MIB} MiB`;
  row('figure', 'velmora', 'peer', 'limit', 'ratio');
  rows.push('|---|---|---|---|---|');
  row(`${size} upload through app.channel, MiB/s`, cell('velmora.bigup', 0),
    named('curl with md5sum beside it', 'curlmd5.bigup', 0), named('the SDK\'s MD5, one core, Wine', 'md5.limit', 0),
    ratio('velmora.bigup', 'md5.limit'));
  row(`${size} download through app.channel, MiB/s`, cell('velmora.bigdown', 0),
    named('curl GET', 'curl.bigdown', 0), named('Winsock recv + WriteFile, 1 MiB pieces, Wine', 'raw.bigdown', 0),
    ratio('velmora.bigdown', 'raw.bigdown'));
  row(`${size} PUT without a digest, MiB/s`, '—', named('curl PUT', 'curl.bigup', 0),
    named('Winsock send, 4 MiB pieces, Wine', 'raw.bigup', 0), '—');
  for (const [mode, label] of [['pipe', 'a pipe'], ['pty', 'a pseudo-terminal']]) {
    for (const [op, name, verb] of [['up', 'upload', 'PUT'], ['down', 'download', 'GET'], ['del', 'delete', 'DELETE']]) {
      row(`1-byte ${name} through app.channel, stdout ${label}, ms`, cell(`${mode}.${op}`, 1),
        named(`curl ${verb}, whole process`, `curl.${op}`, 1), named(`raw ${verb}, Wine`, `raw.${op}`, 2),
        ratio(`${mode}.${op}`, `raw.${op}`));
    }
  }
  row('start to wWinMain, ms', cell('velmora.main', 0), named('minimal window program', 'window.main', 0), '—',
    ratio('velmora.main', 'window.main'));
  row('start to wWinMain of the minimal window program importing the engine and the 12 plugin libraries, ms', '—',
    named('minimal window program + 13 libraries', 'windowdlls.main', 0), '—', '—');
  row('start to wWinMain of the same with the 13 libraries stripped of their debug sections, ms', '—',
    named('minimal window program + 13 stripped libraries', 'windowstrip.main', 0), '—', '—');
  row('start to wWinMain of the minimal window program importing all of velmora\'s libraries, ms', '—',
    named('+ 13 libraries, advapi32, dwmapi, iphlpapi, ole32, shell32, ws2_32', 'windowimp.main', 0), '—', '—');
  row('start to the window shown (velmora: after its first frame), ms', cell('velmora.visible', 0),
    named('minimal window program', 'window.visible', 0), '—', ratio('velmora.visible', 'window.visible'));
  row('start to the first-frame event on the Dart side, ms', cell('velmora.frame', 0), '—', '—', '—');
  // The same starts with Wine's loader trace, split into its phases.
  for (const [k, name] of [['tmain', 'start to wWinMain'], ['tstart', 'to the executable mapped'],
    ['tsystem', 'Wine\'s libraries mapped'], ['tproject', 'the project\'s libraries mapped'],
    ['tinit', 'from the last library to wWinMain (initialisers)']]) {
    const peers = [named('with velmora\'s imports', `windowimp.${k}`, 0), named('minimal', `window.${k}`, 0)].filter((c) => c !== '—');
    row(`start under WINEDEBUG=+loaddll: ${name}, ms`, cell(`velmora.${k}`, 0),
      peers.length ? `window program ${peers.join('; ')}` : '—', '—', ratio(`velmora.${k}`, `windowimp.${k}`));
  }
  row('resident memory, idle after the first frame, MiB', cell('velmora.idle', 1),
    named('minimal window program, shown', 'window.rss', 1), '—', ratio('velmora.idle', 'window.rss'));
  row('largest resident memory during the 1-byte operations, MiB', cell('velmora.small', 1),
    named('velmora idle', 'velmora.idle', 1), '—', ratio('velmora.small', 'velmora.idle'));
  row(`largest resident memory during the ${size} upload and download, MiB`, cell('velmora.peak', 1),
    named('velmora during the 1-byte operations', 'velmora.small', 1), '—', ratio('velmora.peak', 'velmora.small'));
  row(`peak resident memory (VmHWM) after the ${size} transfers, MiB`, cell('velmora.hwm2', 1),
    named('the same before them', 'velmora.hwm1', 1), '—', ratio('velmora.hwm2', 'velmora.hwm1'));
  const diff = (a, b) => { const d = perRound(a, b, (v, w) => v - w); return d === null ? '—' : d.toFixed(1); };
  rows.push('');
  rows.push(`1-byte operation through app.channel (stdout a pipe) over the raw request, ms: upload ${diff('pipe.up', 'raw.up')}, ` +
    `download ${diff('pipe.down', 'raw.down')}, delete ${diff('pipe.del', 'raw.del')}; memory of the 1-byte operations over idle, MiB: ${diff('velmora.small', 'velmora.idle')}`);
  return rows.join('\n');
}

// Where the time before wWinMain goes: the program once more with Wine's
// loader reporting each library it maps (+loaddll, one line each, so the
// trace itself costs little). Its lines are stamped as they arrive: spawn to
// the first line is Wine's own start (preloader, ntdll, the server, the
// executable mapped); from there to the last library mapped is loading the
// imports (split into Wine's libraries and the project's); from the last
// library to the line printed on entering wWinMain are the libraries'
// initialisers and the program's static initialisers.
async function main() {
  for (const exe of ['velmora.exe', 'bench_md5.exe', 'bench_net.exe', 'bench_window.exe', 'bench_window_dlls.exe', 'bench_window_imports.exe']) {
    if (!fs.existsSync(path.join(BUNDLE, exe))) throw new Error(`${exe} is missing in ${BUNDLE}: build it first`);
  }
  makeWork();
  const nginx = await startNginx();
  port = nginx.port;
  bundle = makeBundle();
  stripped = makeStripped();
  const d = path.join(work, 'files');
  files = {
    big: path.join(d, 'big.bin'), bigDown: path.join(d, 'big-down.bin'), curlDown: path.join(d, 'curl-down.bin'),
    rawDown: path.join(d, 'raw-down.bin'), one: path.join(d, 'one.bin'), oneDown: path.join(d, 'one-down.bin'),
  };
  log(`nginx on 127.0.0.1:${port}, storage ${ON_DISK ? 'on the disk' : 'in RAM'} at ${work}; writing the ${SIZE_MIB} MiB file`);
  const fd = fs.openSync(files.big, 'w');
  execFileSync('head', ['-c', String(SIZE_MIB * MIB), '/dev/urandom'], { stdio: ['ignore', fd, 'inherit'] });
  fs.closeSync(fd);
  fs.writeFileSync(files.one, 'x');
  execFileSync('sync');

  // Wine's desktop process starts with the first window program and ends a
  // while after the last: a window kept for the whole run keeps it up (on
  // /dev/null, so it holds none of our pipes), so no start pays for it.
  const holder = track(spawn(WINE, [path.join(BUNDLE, 'bench_window.exe'), 'hold'], { cwd: BUNDLE, stdio: ['ignore', 'pipe', 'ignore'] }));
  await step('the desktop holder', new Promise((resolve, reject) => {
    holder.stdout.on('data', (d) => { if (String(d).includes('ready')) resolve(); });
    holder.once('exit', () => reject(new Error('the desktop holder ended')));
  }), 60000);

  // One round's programs once before the count, so that the first round
  // does not pay for cold caches alone.
  log('warming up');
  await windowStart('bench_window.exe', 'bench-window', 'warm');
  await windowStart('bench_window_imports.exe', 'bench-window', 'warm');
  const { v: warm } = await windowStart(null, 'velmora', 'warm', { start: () => Velmora.start(bundle, 'pipe') });
  try { await smallOps(warm, 'warm', 3, 0, 20000); } finally { await warm.close(); }
  samples.clear();

  const loadBefore = os.loadavg();
  let done = 0;
  for (let r = 0; r < ROUNDS; r++) {
    if (r >= Math.min(5, ROUNDS) && (Date.now() - started) / 1000 > BUDGET_S) { log(`time budget spent after ${r} rounds`); break; }
    log(`round ${r + 1} of ${ROUNDS}`);
    await round(r);
    done++;
  }
  const text = table();
  const load = (l) => l.map((x) => x.toFixed(1)).join(' ');
  const meta = `${done} rounds${ON_DISK ? ' on the disk' : ''}; load average ${load(loadBefore)} before, ${load(os.loadavg())} after; ${OPS} 1-byte operation triples per round on a pipe, ${PTY_OPS} on a pseudo-terminal; ` +
    `${os.cpus().length} cores, ${os.cpus()[0].model.trim()}; ${execFileSync(WINE, ['--version'], { encoding: 'utf8' }).trim()}; ` +
    `${execFileSync('curl', ['--version'], { encoding: 'utf8' }).split(' ').slice(0, 2).join(' ')}; ${Math.round((Date.now() - started) / 1000)} s`;
  const out = path.join(BUILD, 'bench');
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(out, 'table.md'), `${text}\n\n${meta}\n`);
  fs.writeFileSync(path.join(out, 'samples.json'), JSON.stringify(Object.fromEntries(samples), null, 1));
  process.stdout.write(`${text}\n\n${meta}\n`);
  // Wine's helpers may still hold pipes of programs run here, which would
  // keep this process waiting: end now (the exit handler stops the rest).
  process.exit(0);
}

main().catch((e) => {
  process.stderr.write(`bench: ${e.stack || e}\n`);
  process.exit(1);
});
