'use strict';
// The Dart side of the engine stand-in, for tests and by hand. It listens on
// loopback; the engine, started with VELMORA_DART_SIDE=127.0.0.1:<port>,
// connects to it and speaks the line protocol of platform/engine/PROTOCOL.md.

const net = require('node:net');
const { EventEmitter } = require('node:events');
const codec = require('./standard_codec');

class DartSide extends EventEmitter {
  // Starts listening on 127.0.0.1 (port 0: any free port).
  static async listen({ port = 0 } = {}) {
    const side = new DartSide();
    await new Promise((resolve, reject) => {
      side.server.once('error', reject);
      side.server.listen(port, '127.0.0.1', resolve);
    });
    side.port = side.server.address().port;
    return side;
  }

  constructor() {
    super();
    this.events = [];
    this.socket = null;
    this.nextId = 1;
    this.pending = new Map();  // command id -> {resolve, reject}
    this.waiters = [];
    this.ended = false;
    // Answers the host's messages that expect a reply; return a Buffer (or
    // nothing for an empty reply, i.e. "not implemented").
    this.onMessage = () => undefined;
    // False: leave such messages unanswered.
    this.autoReply = true;
    this.connected = new Promise((resolve) => { this._connectedResolve = resolve; });
    this.closed = new Promise((resolve) => { this._closedResolve = resolve; });
    this.server = net.createServer((socket) => this._accept(socket));
  }

  get address() { return `127.0.0.1:${this.port}`; }

  // Environment for the program to start.
  env(base = process.env) { return { ...base, VELMORA_DART_SIDE: this.address }; }

  _accept(socket) {
    if (this.socket) { socket.destroy(); return; }  // one engine per Dart side
    this.socket = socket;
    this.server.close();
    let buffered = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        if (line.length) this._line(line);
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      this.ended = true;
      for (const { reject } of this.pending.values()) reject(new Error('engine disconnected'));
      this.pending.clear();
      this._wake();
      this._closedResolve();
    });
    this._connectedResolve();
  }

  _line(line) {
    let event;
    try { event = JSON.parse(line); } catch { event = { event: 'unparsable', line }; }
    if (typeof event.data === 'string') event.bytes = Buffer.from(event.data, 'hex');
    event.index = this.events.length;
    this.events.push(event);
    if (event.event === 'response' || event.event === 'done' ||
        (event.event === 'error' && event.id !== null && event.id !== undefined)) {
      const waiter = this.pending.get(event.id);
      if (waiter) {
        this.pending.delete(event.id);
        if (event.event === 'error') waiter.reject(new Error(event.message));
        else waiter.resolve(event.event === 'response' ? event.bytes : event);
      }
    }
    if (event.event === 'message' && event.replyId !== undefined && this.autoReply) {
      let reply;
      try { reply = this.onMessage(event); } catch { reply = undefined; }
      this.write({ command: 'reply', replyId: event.replyId, data: Buffer.from(reply || []).toString('hex') });
    }
    this.emit('event', event);
    this._wake();
  }

  _wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }

  write(object) {
    if (!this.socket || this.ended) throw new Error('not connected');
    this.socket.write(JSON.stringify(object) + '\n');
  }

  // Sends a raw line (for malformed-input tests).
  writeRaw(line) { this.socket.write(line + '\n'); }

  _command(object) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try { this.write({ ...object, id }); } catch (e) { this.pending.delete(id); reject(e); }
    });
  }

  // A platform message to the host; resolves with the reply bytes.
  send(channel, data) {
    return this._command({ command: 'send', channel, data: Buffer.from(data).toString('hex') });
  }

  // A method call with the standard codec; resolves with the decoded envelope.
  async invokeMethod(channel, method, args = null) {
    return codec.decodeEnvelope(await this.send(channel, codec.encodeMethodCall(method, args)));
  }

  claim(message, result) { return this._command({ command: 'claim', message, result }); }
  unclaim(message) { return this._command({ command: 'unclaim', message }); }
  closeWindow() { return this._command({ command: 'close' }); }

  // The first event from index `from` on that matches (a name or a
  // predicate); waits for it up to timeoutMs.
  waitFor(match, { from = 0, timeoutMs = 30000 } = {}) {
    const test = typeof match === 'function' ? match : (e) => e.event === match;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${typeof match === 'string' ? match : 'an event'}`)), timeoutMs);
      const check = () => {
        const found = this.events.slice(from).find(test);
        if (found) { clearTimeout(timer); resolve(found); return; }
        if (this.ended) { clearTimeout(timer); reject(new Error('engine disconnected before the event')); return; }
        this.waiters.push(check);
      };
      check();
    });
  }

  // Messages the host sent to the Dart side, optionally of one channel.
  messages(channel) {
    return this.events.filter((e) => e.event === 'message' && (channel === undefined || e.channel === channel));
  }

  // The host's method calls (completion calls) on a channel, decoded.
  methodCalls(channel) {
    return this.messages(channel).map((e) => ({ ...codec.decodeMethodCall(e.bytes), event: e }));
  }

  close() {
    this.server.close();
    if (this.socket) this.socket.destroy();
  }
}

module.exports = { DartSide, codec };
