'use strict';
// The Dart side's codec: the tests read every reply and completion call
// through it, so a fault here would hide faults of the host.
const assert = require('node:assert/strict');
const codec = require('../../e2e/lib/standard_codec');

const hex = (b) => Buffer.from(b).toString('hex');
const bytes = (h) => Buffer.from(h.replace(/\s+/g, ''), 'hex');

// Known byte vectors.
const vectors = [
  ['method call deleteFile', () => codec.encodeMethodCall('deleteFile', { identifier: 'a/b' }),
    '07 0a 64656c65746546696c65 0d 01 07 0a 6964656e746966696572 07 03 612f62'],
  ['success true', () => codec.encodeSuccess(true), '00 01'],
  ['null', () => codec.encode(null), '00'],
  ['false', () => codec.encode(false), '02'],
  ['int32 -1', () => codec.encode(-1), '03 ffffffff'],
  ['int64 from a large integer', () => codec.encode(2 ** 40), '04 0000000000010000'],
  ['int64 from BigInt', () => codec.encode(-2n), '04 feffffffffffffff'],
  ['float64 aligned to 8', () => codec.encode(1.5), '06 00000000000000 000000000000f83f'],
  ['float64 forced for an integer', () => codec.encode(new codec.Float64(1)), '06 00000000000000 000000000000f03f'],
  ['float64 inside a list', () => codec.encode([1.5]), '0c 01 06 0000000000 000000000000f83f'],
  ['uint8 list', () => codec.encode(Buffer.from([1, 2])), '08 02 0102'],
  ['int32 list aligned to 4', () => codec.encode(new Int32Array([1])), '09 01 0000 01000000'],
  ['float32 list aligned to 4', () => codec.encode(new Float32Array([1])), '0e 01 0000 0000803f'],
  ['int64 list aligned to 8', () => codec.encode(new BigInt64Array([1n])), '0a 01 000000000000 0100000000000000'],
  ['float64 list aligned to 8', () => codec.encode(new Float64Array([1])), '0b 01 000000000000 000000000000f03f'],
  ['error envelope', () => codec.encodeError('E', null, 5), '01 07 01 45 00 03 05000000'],
];

// Sizes at the prefix boundaries.
const sizes = [
  [253, 'fd'], [254, 'fe fe00'], [65535, 'fe ffff'], [65536, 'ff 00000100'],
];

// Malformed input: each must be a decode failure, never a wrong value.
const malformed = [
  ['empty', ''],
  ['unknown type', '05'],
  ['truncated int32', '03 0102'],
  ['truncated int64', '04 01020304'],
  ['float64 without its padding', '06 0000'],
  ['string longer than the buffer', '07 05 6162'],
  ['size prefix cut short', '07 fe 01'],
  ['four-byte size beyond the buffer', '08 ff ffffffff 00'],
  ['list with a missing element', '0c 02 00'],
  ['map with a key and no value', '0d 01 07 01 61'],
  ['typed list cut short', '09 02 0000 01000000'],
  ['trailing bytes', '00 00'],
  ['nested too deep', '0c01'.repeat(300) + '00'],
];

let failures = 0;
function check(name, fn) {
  try { fn(); } catch (e) { failures++; console.error(`FAILED ${name}: ${e.message}`); }
}

for (const [name, make, expected] of vectors) {
  check(name, () => assert.equal(hex(make()), hex(bytes(expected))));
}

for (const [n, prefix] of sizes) {
  check(`size ${n}`, () => {
    const encoded = codec.encode('x'.repeat(n));
    assert.equal(hex(encoded.subarray(0, 1 + bytes(prefix).length)), '07' + hex(bytes(prefix)));
    assert.equal(encoded.length, 1 + bytes(prefix).length + n);
    assert.equal(codec.decode(encoded), 'x'.repeat(n));
  });
}

for (const [name, input] of malformed) {
  check(`malformed: ${name}`, () => assert.throws(() => codec.decode(bytes(input)), codec.CodecError));
}

check('round trip of every type', () => {
  const value = [null, true, false, 7, -2147483648, 2147483647, 2n ** 40n, 0.25, 'grüße', Buffer.from([9]),
    new Int32Array([1, -2]), new BigInt64Array([3n]), new Float64Array([0.5]), new Float32Array([1.5]),
    [[]], new Map([['k', new Map([[1, 'v']])]])];
  const back = codec.decode(codec.encode(value));
  assert.deepEqual(back, value);
});

check('method call without arguments decodes null arguments', () => {
  assert.deepEqual(codec.decodeMethodCall(codec.encodeMethodCall('m')), { method: 'm', args: null });
});

check('method name must be a string', () => {
  assert.throws(() => codec.decodeMethodCall(codec.encode(5)), codec.CodecError);
});

check('envelopes', () => {
  assert.deepEqual(codec.decodeEnvelope(Buffer.alloc(0)), { kind: 'notImplemented' });
  assert.deepEqual(codec.decodeEnvelope(bytes('0001')), { kind: 'success', value: true });
  assert.deepEqual(codec.decodeEnvelope(codec.encodeError('code', 'msg', null)),
    { kind: 'error', code: 'code', message: 'msg', details: null });
  assert.throws(() => codec.decodeEnvelope(bytes('02')), codec.CodecError);
  assert.throws(() => codec.decodeEnvelope(bytes('00')), codec.CodecError);
});

check('toPlain turns string-keyed maps into objects', () => {
  const call = codec.decodeMethodCall(codec.encodeMethodCall('uploadFileCompletionHandle',
    { accessUrl: 'https://x', path: 'p', identifier: 'i' }));
  assert.deepEqual(codec.toPlain(call.args), { accessUrl: 'https://x', path: 'p', identifier: 'i' });
});

if (failures) process.exit(1);
console.log('standard codec: passed');
