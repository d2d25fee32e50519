'use strict';
// velmora.exe as built: a GUI program whose resources carry icon group 101,
// the version block and the manifest, and which imports the twelve plugin
// registration functions from their libraries (bound at load, not looked up).
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../harness');

const exe = path.join(process.env.VELMORA_BUNDLE || '', 'velmora.exe');

test('a 64-bit GUI program', () => {
  const image = fs.readFileSync(exe);
  const pe = image.readUInt32LE(0x3c);
  assert.equal(image.toString('latin1', pe, pe + 4), 'PE\0\0');
  assert.equal(image.readUInt16LE(pe + 4), 0x8664, 'machine x64');
  const optional = pe + 24;
  assert.equal(image.readUInt16LE(optional), 0x20b, 'PE32+');
  assert.equal(image.readUInt16LE(optional + 68), 2, 'subsystem Windows GUI');
});

test('icon group 101, version block and manifest', () => {
  const res = h.wintool('resources', exe);
  assert.equal(res.loaded, true);
  assert.equal(res.iconGroup101, true);
  assert.equal(res.icon32, true, 'icon 101 does not load at 32 x 32');
  assert.equal(res.productName, 'velmora');
  assert.match(res.fileVersion, /^\d+\.\d+\.\d+$/);
  const m = res.manifest;
  assert.match(m, /requestedExecutionLevel level="asInvoker" uiAccess="false"/);
  assert.match(m, /<dpiAwareness[^>]*>PerMonitorV2<\/dpiAwareness>/);
  for (const [system, id] of [
    ['Windows 10', '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'],
    ['Windows 8.1', '1f676c76-80e1-4239-95bb-83d0f6d0da78'],
    ['Windows 8', '4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38'],
    ['Windows 7', '35138b9a-5d96-4fbd-8e2d-a2440225f93a'],
  ]) {
    assert.ok(m.includes(`<supportedOS Id="{${id}}"/>`), `${system} is not declared`);
  }
});

test('the twelve registration functions are imports from their libraries', (t) => {
  let dump;
  try {
    dump = execFileSync('x86_64-w64-mingw32-objdump', ['-p', exe], { encoding: 'utf8', maxBuffer: 64 << 20 });
  } catch {
    t.skip('no objdump for the target');
    return;
  }
  // Import table: "DLL Name: x.dll" followed by its functions.
  const imports = new Map();
  let current = null;
  for (const line of dump.split('\n')) {
    const dll = /DLL Name: (\S+)/.exec(line);
    if (dll) { current = dll[1].toLowerCase(); imports.set(current, []); continue; }
    const fn = /^\s+[0-9a-f]+\s+\d+\s+(\S+)$/.exec(line);
    if (current && fn) imports.get(current).push(fn[1]);
  }
  for (const [name, library] of h.PLUGINS) {
    assert.deepEqual(imports.get(library), [`${name}RegisterWithRegistrar`], library);
  }
  assert.ok(imports.has('flutter_windows.dll'));
});
