'use strict';
// Local object server for the storage tests: s3rver behind a front that
// speaks the object-storage service's dialect (its request signature, its
// x-cos-* headers, request ids and error shape), in one Node process.
//
//   node server.js --dir DATA_DIR [--port-file FILE] [--port N]
//
// Listens on 127.0.0.1 only and prints "listening <port>" when ready.

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const S3rver = require('s3rver');

const account = require('./account.json');

function argValue(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const dataDir = path.resolve(argValue('--dir', path.join(__dirname, '.data')));
const portFile = argValue('--port-file', '');
const wantedPort = Number(argValue('--port', '0'));

// The service's UrlEncode: every byte but A-Z a-z 0-9 - _ . ~ as %XX.
function urlEncode(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g,
    (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

function hmacSha1Hex(key, message) {
  return crypto.createHmac('sha1', key).update(message, 'utf8').digest('hex');
}

function sha1Hex(message) {
  return crypto.createHash('sha1').update(message, 'utf8').digest('hex');
}

function xmlEscape(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

function newId() {
  return crypto.randomBytes(12).toString('hex');
}

// Answers once the request body has been read, so that a client still
// sending is not cut off before it can read the answer.
function refuse(req, res, status, code, message, resource, requestId) {
  let sent = false;
  const send = () => {
    if (sent) return;
    sent = true;
    sendError(res, status, code, message, resource, requestId);
  };
  req.on('end', send);
  req.on('error', () => res.destroy());
  req.resume();
  if (req.complete) send();
}

function sendError(res, status, code, message, resource, requestId) {
  const traceId = newId();
  const body = '<?xml version="1.0" encoding="UTF-8"?>\n<Error>' +
    `<Code>${xmlEscape(code)}</Code><Message>${xmlEscape(message)}</Message>` +
    `<Resource>${xmlEscape(resource)}</Resource><RequestId>${requestId}</RequestId>` +
    `<TraceId>${traceId}</TraceId></Error>`;
  res.writeHead(status, {
    'Content-Type': 'application/xml',
    'Content-Length': Buffer.byteLength(body),
    'x-cos-request-id': requestId,
    'x-cos-trace-id': traceId,
    'Connection': 'close',
  });
  res.end(body);
}

// Splits the raw request target into the decoded path and decoded query pairs.
function parseTarget(rawUrl) {
  const q = rawUrl.indexOf('?');
  const rawPath = q < 0 ? rawUrl : rawUrl.slice(0, q);
  const rawQuery = q < 0 ? '' : rawUrl.slice(q + 1);
  const params = {};
  for (const part of rawQuery.split('&')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    const name = decodeURIComponent(eq < 0 ? part : part.slice(0, eq));
    const value = eq < 0 ? '' : decodeURIComponent(part.slice(eq + 1));
    params[name] = value;
  }
  return { rawPath, path: decodeURIComponent(rawPath), rawQuery, params };
}

function canonical(pairs) {
  const entries = Object.entries(pairs).map(([k, v]) => [urlEncode(k.toLowerCase()).toLowerCase(),
    urlEncode(v)]);
  entries.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return {
    list: entries.map((e) => e[0]).join(';'),
    text: entries.map((e) => `${e[0]}=${e[1]}`).join('&'),
  };
}

// Returns null when the request is signed correctly, else [status, code, message].
function checkSignature(req, target) {
  const auth = req.headers.authorization;
  if (!auth) return [403, 'AccessDenied', 'Access Denied.'];
  const fields = {};
  for (const part of auth.split('&')) {
    const eq = part.indexOf('=');
    if (eq > 0) fields[part.slice(0, eq)] = part.slice(eq + 1);
  }
  for (const name of ['q-sign-algorithm', 'q-ak', 'q-sign-time', 'q-key-time', 'q-header-list',
    'q-url-param-list', 'q-signature']) {
    if (!(name in fields)) return [403, 'AccessDenied', `Authorization lacks ${name}.`];
  }
  if (fields['q-sign-algorithm'] !== 'sha1') {
    return [400, 'InvalidArgument', 'Unsupported signature algorithm.'];
  }
  if (fields['q-ak'] !== account.SecretId) {
    return [403, 'InvalidAccessKeyId', 'The access key Id format you provided is invalid.'];
  }
  const keyTime = fields['q-key-time'];
  const m = /^(\d+);(\d+)$/.exec(keyTime);
  if (!m || fields['q-sign-time'] !== keyTime) {
    return [403, 'AccessDenied', 'Invalid q-sign-time.'];
  }
  const now = Math.floor(Date.now() / 1000);
  if (Number(m[2]) < now || Number(m[1]) > now + 900) {
    return [403, 'AccessDenied', 'Request has expired.'];
  }
  const headerNames = fields['q-header-list'] ? fields['q-header-list'].split(';') : [];
  if (!headerNames.includes('host')) {
    return [403, 'AccessDenied', 'The host header must be signed.'];
  }
  for (const name of Object.keys(req.headers)) {
    if (name.startsWith('x-cos-') && !headerNames.includes(name)) {
      return [403, 'AccessDenied', `Header ${name} is not signed.`];
    }
  }
  const headers = {};
  for (const name of headerNames) {
    if (!(name in req.headers)) return [403, 'AccessDenied', `Signed header ${name} is missing.`];
    headers[name] = req.headers[name];
  }
  const paramNames = fields['q-url-param-list'] ? fields['q-url-param-list'].split(';') : [];
  const lowerParams = {};
  for (const [k, v] of Object.entries(target.params)) lowerParams[k.toLowerCase()] = v;
  const params = {};
  for (const name of paramNames) {
    if (!(name in lowerParams)) return [403, 'AccessDenied', `Signed parameter ${name} is missing.`];
    params[name] = lowerParams[name];
  }
  const h = canonical(headers);
  const p = canonical(params);
  const httpString = `${req.method.toLowerCase()}\n${target.path}\n${p.text}\n${h.text}\n`;
  const stringToSign = `sha1\n${keyTime}\n${sha1Hex(httpString)}\n`;
  const signKey = hmacSha1Hex(account.SecretKey, keyTime);
  const expected = hmacSha1Hex(signKey, stringToSign);
  const given = Buffer.from(fields['q-signature']);
  const want = Buffer.from(expected);
  if (given.length !== want.length || !crypto.timingSafeEqual(given, want)) {
    return [403, 'SignatureDoesNotMatch',
      'The request signature we calculated does not match the signature you provided.'];
  }
  return null;
}

function bucketOf(host) {
  const name = String(host || '').replace(/:\d+$/, '');
  const i = name.indexOf('.cos.');
  return i > 0 ? name.slice(0, i) : '';
}

function toUpstreamHeaders(req, upstreamHost) {
  const out = { host: upstreamHost };
  for (const [name, value] of Object.entries(req.headers)) {
    if (name === 'host' || name === 'authorization' || name === 'connection' ||
        name === 'user-agent' || name.startsWith('x-amz-')) continue;
    if (name.startsWith('x-cos-')) {
      if (name === 'x-cos-storage-class' || name.startsWith('x-cos-meta-')) {
        out['x-amz-' + name.slice(6)] = value;
      }
      continue;
    }
    out[name] = value;
  }
  return out;
}

function fromUpstreamHeaders(headers) {
  const out = {};
  for (const [name, value] of Object.entries(headers)) {
    if (name === 'connection' || name === 'keep-alive') continue;
    if (name.startsWith('x-amz-')) {
      if (name === 'x-amz-storage-class' || name.startsWith('x-amz-meta-')) {
        out['x-cos-' + name.slice(6)] = value;
      }
      continue;
    }
    out[name] = value;
  }
  return out;
}

function tag(xml, name) {
  const m = new RegExp(`<${name}>([\\s\\S]*?)</${name}>`).exec(xml);
  return m ? m[1] : '';
}

async function main() {
  fs.mkdirSync(dataDir, { recursive: true });
  const s3 = new S3rver({
    address: '127.0.0.1',
    port: 0,
    silent: true,
    directory: dataDir,
    vhostBuckets: false,
    configureBuckets: [{ name: account.Bucket }],
  });
  const s3Address = await s3.run();
  const upstreamHost = `127.0.0.1:${s3Address.port}`;

  const front = http.createServer((req, res) => {
    const requestId = newId();
    let target;
    try {
      target = parseTarget(req.url);
    } catch (e) {
      refuse(req, res, 400, 'InvalidURI', 'The request URI is not valid.', req.url, requestId);
      return;
    }
    const bucket = bucketOf(req.headers.host);
    const resource = `${req.headers.host || ''}${target.rawPath}`;
    const failure = checkSignature(req, target);
    if (failure) {
      refuse(req, res, failure[0], failure[1], failure[2], resource, requestId);
      return;
    }
    if (bucket !== account.Bucket) {
      refuse(req, res, 404, 'NoSuchBucket', 'The specified bucket does not exist.', resource,
        requestId);
      return;
    }
    const upstream = http.request({
      host: '127.0.0.1',
      port: s3Address.port,
      method: req.method,
      path: `/${bucket}${target.rawPath}${target.rawQuery ? '?' + target.rawQuery : ''}`,
      headers: toUpstreamHeaders(req, upstreamHost),
    }, (up) => {
      const headers = fromUpstreamHeaders(up.headers);
      headers['x-cos-request-id'] = requestId;
      if (up.statusCode < 400) {
        res.writeHead(up.statusCode, headers);
        up.pipe(res);
        return;
      }
      const chunks = [];
      up.on('data', (c) => chunks.push(c));
      up.on('end', () => {
        const xml = Buffer.concat(chunks).toString('utf8');
        sendError(res, up.statusCode, tag(xml, 'Code') || 'InternalError',
          tag(xml, 'Message') || http.STATUS_CODES[up.statusCode] || '', resource, requestId);
      });
    });
    upstream.on('error', (e) => {
      if (!res.headersSent) {
        sendError(res, 500, 'InternalError', `Object store failed: ${e.message}`, resource,
          requestId);
      } else {
        res.destroy();
      }
    });
    req.pipe(upstream);
  });
  front.keepAliveTimeout = 1000;
  await new Promise((resolve, reject) => {
    front.once('error', reject);
    front.listen(wantedPort, '127.0.0.1', resolve);
  });
  const port = front.address().port;
  if (portFile) {
    const tmp = `${portFile}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, `${port}\n`);
    fs.renameSync(tmp, portFile);
  }
  process.stdout.write(`listening ${port}\n`);

  const stop = () => {
    front.close();
    s3.close().finally(() => process.exit(0));
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((e) => {
  process.stderr.write(`object server: ${e.stack || e}\n`);
  process.exit(1);
});
