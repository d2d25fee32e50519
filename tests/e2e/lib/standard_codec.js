'use strict';
// The standard method codec of the engine's channels, for the Dart side of
// tests: values, method calls and reply envelopes, little-endian.
//
// JS value -> wire type: null/undefined null; booleans; an integral number in
// int32 range int32, other safe integers int64; other numbers float64 (wrap an
// integral number in Float64 to force float64); BigInt int64; string;
// Uint8Array (Buffer) uint8 list; Int32Array, BigInt64Array, Float64Array,
// Float32Array; Array list; Map or plain object map.
// Decoding gives: int32 -> number, int64 -> BigInt, float64 -> number,
// map -> Map (see toPlain).

class Float64 {
  constructor(value) { this.value = value; }
}

class CodecError extends Error {}

class Writer {
  constructor() { this.buffer = Buffer.alloc(256); this.length = 0; }
  ensure(n) {
    if (this.length + n <= this.buffer.length) return;
    let size = this.buffer.length * 2;
    while (size < this.length + n) size *= 2;
    const next = Buffer.alloc(size);
    this.buffer.copy(next, 0, 0, this.length);
    this.buffer = next;
  }
  byte(b) { this.ensure(1); this.buffer[this.length++] = b; }
  bytes(data) { this.ensure(data.length); Buffer.from(data.buffer, data.byteOffset, data.byteLength).copy(this.buffer, this.length); this.length += data.byteLength; }
  align(n) { const pad = (n - (this.length % n)) % n; for (let i = 0; i < pad; i++) this.byte(0); }
  size(n) {
    if (n < 254) this.byte(n);
    else if (n <= 0xffff) { this.byte(254); this.ensure(2); this.buffer.writeUInt16LE(n, this.length); this.length += 2; }
    else { this.byte(255); this.ensure(4); this.buffer.writeUInt32LE(n, this.length); this.length += 4; }
  }
  result() { return Buffer.from(this.buffer.subarray(0, this.length)); }
}

function writeValue(w, value) {
  if (value === null || value === undefined) return w.byte(0);
  if (value === true) return w.byte(1);
  if (value === false) return w.byte(2);
  if (value instanceof Float64) { w.byte(6); w.align(8); w.ensure(8); w.buffer.writeDoubleLE(value.value, w.length); w.length += 8; return; }
  if (typeof value === 'number') {
    if (Number.isInteger(value) && value >= -2147483648 && value <= 2147483647) {
      w.byte(3); w.ensure(4); w.buffer.writeInt32LE(value, w.length); w.length += 4; return;
    }
    if (Number.isSafeInteger(value)) return writeValue(w, BigInt(value));
    return writeValue(w, new Float64(value));
  }
  if (typeof value === 'bigint') { w.byte(4); w.ensure(8); w.buffer.writeBigInt64LE(BigInt.asIntN(64, value), w.length); w.length += 8; return; }
  if (typeof value === 'string') { const b = Buffer.from(value, 'utf8'); w.byte(7); w.size(b.length); w.bytes(b); return; }
  if (value instanceof Uint8Array) { w.byte(8); w.size(value.length); w.bytes(value); return; }
  if (value instanceof Int32Array) { w.byte(9); w.size(value.length); w.align(4); w.bytes(littleEndian(value)); return; }
  if (value instanceof BigInt64Array) { w.byte(10); w.size(value.length); w.align(8); w.bytes(littleEndian(value)); return; }
  if (value instanceof Float64Array) { w.byte(11); w.size(value.length); w.align(8); w.bytes(littleEndian(value)); return; }
  if (value instanceof Float32Array) { w.byte(14); w.size(value.length); w.align(4); w.bytes(littleEndian(value)); return; }
  if (Array.isArray(value)) { w.byte(12); w.size(value.length); for (const v of value) writeValue(w, v); return; }
  const entries = value instanceof Map ? [...value.entries()] : Object.entries(value);
  w.byte(13); w.size(entries.length);
  for (const [k, v] of entries) { writeValue(w, k); writeValue(w, v); }
}

function littleEndian(typed) {
  // Every platform Node runs on here is little-endian; copy to get a tight view.
  return new Uint8Array(typed.buffer.slice(typed.byteOffset, typed.byteOffset + typed.byteLength));
}

const kMaxDepth = 256;

class Reader {
  constructor(buffer) { this.b = Buffer.from(buffer.buffer, buffer.byteOffset, buffer.byteLength); this.pos = 0; }
  need(n) { if (n < 0 || this.pos + n > this.b.length) throw new CodecError(`truncated at byte ${this.pos}`); }
  byte() { this.need(1); return this.b[this.pos++]; }
  align(n) { const pad = (n - (this.pos % n)) % n; this.need(pad); this.pos += pad; }
  size() {
    const first = this.byte();
    if (first < 254) return first;
    if (first === 254) { this.need(2); const v = this.b.readUInt16LE(this.pos); this.pos += 2; return v; }
    this.need(4); const v = this.b.readUInt32LE(this.pos); this.pos += 4; return v;
  }
  take(n) { this.need(n); const out = this.b.subarray(this.pos, this.pos + n); this.pos += n; return out; }
  typed(Kind, width, count) {
    this.align(width);
    const raw = this.take(count * width);
    const copy = new Uint8Array(raw);
    return new Kind(copy.buffer, 0, count);
  }
  value(depth = 0) {
    if (depth > kMaxDepth) throw new CodecError('nested too deep');
    const type = this.byte();
    switch (type) {
      case 0: return null;
      case 1: return true;
      case 2: return false;
      case 3: { this.need(4); const v = this.b.readInt32LE(this.pos); this.pos += 4; return v; }
      case 4: { this.need(8); const v = this.b.readBigInt64LE(this.pos); this.pos += 8; return v; }
      case 6: { this.align(8); this.need(8); const v = this.b.readDoubleLE(this.pos); this.pos += 8; return v; }
      case 7: return this.take(this.size()).toString('utf8');
      case 8: return Buffer.from(this.take(this.size()));
      case 9: return this.typed(Int32Array, 4, this.size());
      case 10: return this.typed(BigInt64Array, 8, this.size());
      case 11: return this.typed(Float64Array, 8, this.size());
      case 14: return this.typed(Float32Array, 4, this.size());
      case 12: {
        const n = this.size(); const out = [];
        for (let i = 0; i < n; i++) out.push(this.value(depth + 1));
        return out;
      }
      case 13: {
        const n = this.size(); const out = new Map();
        for (let i = 0; i < n; i++) { const k = this.value(depth + 1); out.set(k, this.value(depth + 1)); }
        return out;
      }
      default: throw new CodecError(`unknown type byte ${type} at ${this.pos - 1}`);
    }
  }
  end() { if (this.pos !== this.b.length) throw new CodecError(`${this.b.length - this.pos} bytes left over`); }
}

function encode(value) { const w = new Writer(); writeValue(w, value); return w.result(); }

function decode(buffer) { const r = new Reader(buffer); const v = r.value(); r.end(); return v; }

function encodeMethodCall(method, args = null) {
  const w = new Writer(); writeValue(w, method); writeValue(w, args); return w.result();
}

function decodeMethodCall(buffer) {
  const r = new Reader(buffer);
  const method = r.value();
  if (typeof method !== 'string') throw new CodecError('method name is not a string');
  const args = r.pos < r.b.length ? r.value() : null;
  r.end();
  return { method, args };
}

// Reply envelope: {kind: 'success', value} | {kind: 'error', code, message,
// details} | {kind: 'notImplemented'} (an empty reply).
function decodeEnvelope(buffer) {
  if (buffer.length === 0) return { kind: 'notImplemented' };
  const r = new Reader(buffer);
  const tag = r.byte();
  if (tag === 0) { const value = r.value(); r.end(); return { kind: 'success', value }; }
  if (tag === 1) {
    const code = r.value(); const message = r.value(); const details = r.value(); r.end();
    return { kind: 'error', code, message, details };
  }
  throw new CodecError(`unknown envelope tag ${tag}`);
}

function encodeSuccess(value) { const w = new Writer(); w.byte(0); writeValue(w, value); return w.result(); }

function encodeError(code, message = null, details = null) {
  const w = new Writer(); w.byte(1); writeValue(w, code); writeValue(w, message); writeValue(w, details); return w.result();
}

// Maps with string keys become plain objects, recursively.
function toPlain(value) {
  if (value instanceof Map) {
    const out = {};
    for (const [k, v] of value) out[typeof k === 'string' ? k : String(k)] = toPlain(v);
    return out;
  }
  if (Array.isArray(value)) return value.map(toPlain);
  return value;
}

module.exports = {
  Float64, CodecError, encode, decode, encodeMethodCall, decodeMethodCall, decodeEnvelope,
  encodeSuccess, encodeError, toPlain,
};
