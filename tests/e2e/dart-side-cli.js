#!/usr/bin/env node
'use strict';
// Plays the Dart side by hand. Listens on 127.0.0.1, prints the variable to
// start the program with, shows every event and takes commands:
//   call CHANNEL METHOD [JSON]   method call with the standard codec
//   raw CHANNEL HEX              a raw platform message
//   claim MESSAGE RESULT | unclaim MESSAGE | close | quit
//
//   node tests/e2e/dart-side-cli.js [--port N]
const readline = require('node:readline');
const { DartSide, codec } = require('./lib/dart_side');

function show(value) {
  return JSON.stringify(codec.toPlain(value), (_, v) => {
    if (typeof v === 'bigint') return `${v}n`;
    if (v && v.type === 'Buffer') return `<${v.data.length} bytes>`;
    return v;
  });
}

function describe(event) {
  if (event.event === 'message' || event.event === 'response') {
    const { bytes, index, data, ...rest } = event;
    let decoded;
    try {
      if (event.event === 'message') {
        const call = codec.decodeMethodCall(bytes);
        decoded = `${call.method}(${show(call.args)})`;
      } else {
        const reply = codec.decodeEnvelope(bytes);
        decoded = reply.kind === 'success' ? `success ${show(reply.value)}` : reply.kind === 'error'
          ? `error ${show([reply.code, reply.message, reply.details])}` : 'not implemented';
      }
    } catch {
      decoded = `${bytes.length} bytes: ${data.slice(0, 128)}`;
    }
    return `${JSON.stringify(rest)} ${decoded}`;
  }
  const { index, ...rest } = event;
  return JSON.stringify(rest);
}

(async () => {
  const i = process.argv.indexOf('--port');
  const side = await DartSide.listen({ port: i >= 0 ? Number(process.argv[i + 1]) : 0 });
  console.log(`listening; start the program with VELMORA_DART_SIDE=${side.address}`);
  side.on('event', (e) => console.log(`<- ${describe(e)}`));
  side.closed.then(() => { console.log('engine disconnected'); process.exit(0); });

  const input = readline.createInterface({ input: process.stdin });
  let quit = false;
  for await (const line of input) {
    const [command, ...words] = line.trim().split(/\s+/);
    try {
      if (!command) continue;
      if (command === 'quit') { quit = true; break; }
      if (command === 'call') {
        const [channel, method, ...json] = words;
        const args = json.length ? JSON.parse(json.join(' ')) : null;
        side.send(channel, codec.encodeMethodCall(method, args)).catch((e) => console.log(`error: ${e.message}`));
      } else if (command === 'raw') {
        side.send(words[0], Buffer.from(words[1] || '', 'hex')).catch((e) => console.log(`error: ${e.message}`));
      } else if (command === 'claim') {
        await side.claim(Number(words[0]), Number(words[1]));
      } else if (command === 'unclaim') {
        await side.unclaim(Number(words[0]));
      } else if (command === 'close') {
        await side.closeWindow();
      } else {
        console.log('commands: call CHANNEL METHOD [JSON] | raw CHANNEL HEX | claim MSG RESULT | unclaim MSG | close | quit');
      }
    } catch (e) {
      console.log(`error: ${e.message}`);
    }
  }
  // Input ended without "quit": keep showing events until the engine goes.
  if (!quit) await side.closed;
  side.close();
  process.exit(0);
})();
