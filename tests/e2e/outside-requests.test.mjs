// Outside requests from the page, end to end: the router sends them through the host's http plugin
// (fakes on 127.0.0.2 stand for the outside services), except this machine's own names, which the
// page's own fetch reaches under the page's policy.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import { createHash, randomFillSync } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;

// Bytes as Node writes a header: one character each.
const asBytes = (text) => Buffer.from(text, 'utf8').toString('latin1');
// A body large enough that the host's download pauses while nobody reads it, holding its connection.
const LARGE_BODY = 64 << 20;
// Bodies that must arrive byte-exact: nothing, one byte, both sides of 1 MiB and of the host's largest
// piece of a body (16 MiB), and a book-sized download.
const MiB = 1 << 20;
const EXACT_SIZES = [0, 1, MiB - 1, MiB, MiB + 1, 16 * MiB - 1, 16 * MiB, 16 * MiB + 1, 150 * MiB];
const exactBytes = randomFillSync(Buffer.alloc(Math.max(...EXACT_SIZES)));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The outside service's fake. Every request may name itself (?id=...); the fake notes which requests
// arrived and which connections the client closed before the answer was complete.
function startFake() {
  const arrived = new Set();
  const closedEarly = new Set();
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://fake');
    const id = url.searchParams.get('id');
    if (id) arrived.add(id);
    response.on('close', () => { if (id && !response.writableFinished) closedEarly.add(id); });
    switch (url.pathname) {
      case '/moved':
        response.writeHead(302, { Location: '/catalogue' });
        return response.end();
      case '/named':
        response.writeHead(200, asBytes('Très bien'), { 'Content-Disposition': asBytes('attachment; filename="書.epub"') });
        return response.end('book');
      case '/small':
        return response.end('small');
      case '/exact': {
        const size = Number(url.searchParams.get('size'));
        response.writeHead(200, { 'Content-Length': String(size) });
        return response.end(exactBytes.subarray(0, size));
      }
      // Answers late: a client that gave up has closed the connection by then.
      case '/slow':
        return setTimeout(() => response.end('late'), 1500);
      case '/trickle': {
        let sent = 0;
        const timer = setInterval(() => {
          response.write('x');
          if (++sent === 10) {
            clearInterval(timer);
            response.end();
          }
        }, 100);
        return response.on('close', () => clearInterval(timer));
      }
      case '/partial':
        response.writeHead(200, { 'Content-Length': '1000' });
        return response.write('abc');
      case '/large': {
        response.writeHead(200, { 'Content-Length': String(LARGE_BODY) });
        const block = Buffer.alloc(1 << 16, 120);
        let sent = 0;
        const pump = () => {
          while (sent < LARGE_BODY && !response.destroyed) {
            sent += block.length;
            if (!response.write(block)) return response.once('drain', pump);
          }
          response.end();
        };
        return pump();
      }
      default: {
        let body = '';
        request.on('data', (chunk) => { body += chunk; });
        request.on('end', () => {
          response.writeHead(200, { 'Content-Type': 'application/json', 'X-Fake': 'catalogue' });
          response.end(JSON.stringify({ method: request.method, url: request.url, body, agent: request.headers['x-asked-by'] ?? null }));
        });
      }
    }
  });
  return { server, arrived, closedEarly };
}

// Gives the page's collector work, so that it runs soon. What it makes is kept until the next call:
// garbage that dies young is taken by young collections alone, which leave alone a dropped body that
// has aged, so the old generation is made to grow, and to be collected, too.
function makeGarbage(app) {
  return app.script(() => {
    window.agedGarbage = Array.from({ length: 100 }, (_, i) => new Array(100_000).fill(i));
  });
}

async function until(check, what, timeoutMs = 10_000) {
  const giveUp = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > giveUp) throw new Error(`still not so after ${timeoutMs} ms: ${typeof what === 'function' ? what() : what}`);
    await sleep(50);
  }
}

describe('outside requests', { skip }, () => {
  let app;
  let fake;
  let origin;
  reportFailures(() => app);

  before(async () => {
    fake = startFake();
    await new Promise((resolve) => fake.server.listen(0, '127.0.0.2', resolve));
    origin = `http://127.0.0.2:${fake.server.address().port}`;
    app = await launch({ args: ['--automation'] });
    await openReader(app, { timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    fake?.server.closeAllConnections();
    fake?.server.close();
  });

  // No CORS headers in the fake's answers: the page's own fetch could not read them.
  it('go through the host, past the page\'s cross-origin rules, with the final address', async () => {
    const answer = await app.script(async (base) => {
      const response = await fetch(`${base}/moved`);
      return { status: response.status, url: response.url, header: response.headers.get('x-fake'), json: await response.json() };
    }, origin);
    assert.equal(answer.status, 200);
    assert.equal(answer.url, `${origin}/catalogue`);
    assert.equal(answer.header, 'catalogue');
    assert.deepEqual(answer.json, { method: 'GET', url: '/catalogue', body: '', agent: null });
  });

  it('bring every body byte-exact, from nothing to a book-sized download', async () => {
    const digests = await app.script(async (base, sizes) => {
      const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
      const answers = [];
      for (const size of sizes) {
        try {
          const body = await (await fetch(`${base}/exact?size=${size}`)).arrayBuffer();
          answers.push(`${body.byteLength}:${hex(await crypto.subtle.digest('SHA-256', body))}`);
        } catch (error) {
          answers.push(`${size}: ${error}`);
        }
      }
      return answers;
    }, origin, EXACT_SIZES);
    assert.deepEqual(digests, EXACT_SIZES.map((size) => `${size}:${sha256(exactBytes.subarray(0, size))}`));
  });

  it('carry the method, headers and body of the page\'s request', async () => {
    const answer = await app.script(async (base) => {
      const response = await fetch(`${base}/search`, { method: 'POST', headers: { 'X-Asked-By': 'orvel' }, body: 'q=lantern' });
      return response.json();
    }, origin);
    assert.deepEqual(answer, { method: 'POST', url: '/search', body: 'q=lantern', agent: 'orvel' });
  });

  it('fail like the page\'s own fetch when nothing answers', async () => {
    const outcome = await app.script(async () => {
      try {
        await fetch('http://127.0.0.2:9/nothing-listens-here');
        return 'answered';
      } catch (error) {
        return { type: error.constructor.name, message: error.message };
      }
    });
    assert.equal(outcome.type, 'TypeError');
    assert.match(outcome.message, /^Failed to fetch/);
  });

  it('give each byte of a head that is not Latin-1 as one character, as browsers do', async () => {
    const answer = await app.script(async (base) => {
      const text = (bytes) => new TextDecoder().decode(Uint8Array.from(bytes, (character) => character.charCodeAt(0)));
      const response = await fetch(`${base}/named`);
      return {
        statusText: text(response.statusText),
        disposition: text(response.headers.get('content-disposition')),
        body: await response.text(),
      };
    }, origin);
    assert.deepEqual(answer, { statusText: 'Très bien', disposition: 'attachment; filename="書.epub"', body: 'book' });
  });

  it('reject with AbortError and end the host\'s request, whenever the abort comes', async () => {
    // Aborted at once, while the host is still preparing the request.
    const preparing = await app.script(async (base) => {
      const controller = new AbortController();
      const answer = fetch(`${base}/slow?id=preparing`, { signal: controller.signal });
      controller.abort();
      return answer.then(() => 'answered', (error) => ({ name: error.name }));
    }, origin);
    assert.deepEqual(preparing, { name: 'AbortError' }, 'aborted while being prepared');

    // Aborted once the fake has the request and the host waits for the answer.
    await app.script((base) => {
      window.abortWhileSent = new AbortController();
      window.sentOutcome = fetch(`${base}/slow?id=sent`, { signal: window.abortWhileSent.signal })
        .then(() => 'answered', (error) => ({ name: error.name }));
    }, origin);
    await until(() => fake.arrived.has('sent'), 'the fake has the request');
    const sent = await app.script(() => {
      window.abortWhileSent.abort();
      return window.sentOutcome;
    });
    assert.deepEqual(sent, { name: 'AbortError' }, 'aborted while being sent');
    await until(() => fake.closedEarly.has('sent'), 'the host closed the aborted request\'s connection');

    // Aborted with the head in and the body unread: reading it rejects.
    const reading = await app.script(async (base) => {
      const controller = new AbortController();
      const response = await fetch(`${base}/partial?id=reading`, { signal: controller.signal });
      controller.abort();
      return response.text().then(() => 'read', (error) => ({ name: error.name }));
    }, origin);
    assert.deepEqual(reading, { name: 'AbortError' }, 'aborted with the body unread');
    await until(() => fake.closedEarly.has('reading'), 'the host closed the connection of the aborted body');
    await sleep(1600);
    assert.ok(!fake.arrived.has('preparing') || fake.closedEarly.has('preparing'), 'the request aborted at once was answered');
  });

  it('let go of bodies the page never reads', async () => {
    // Bodies that have fully arrived hold nothing but memory: many more than the host's cap of
    // requests in flight never stop the next one.
    const next = await app.script(async (base) => {
      for (let i = 0; i < 300; i += 1) {
        const response = await fetch(`${base}/small`);
        if (!response.ok) return `request ${i}: ${response.status}`;
      }
      return (await fetch(`${base}/small`)).text();
    }, origin);
    assert.equal(next, 'small');

    // Large bodies still arriving, dropped unread: once the collector has taken them, the host closes
    // their connections (long before its idle time-out), also when the page keeps the request's signal.
    const ids = ['large-1', 'large-2', 'large-with-kept-signal'];
    await app.script(async (base, names) => {
      window.keptController = new AbortController();
      for (const id of names) {
        const init = id.endsWith('kept-signal') ? { signal: window.keptController.signal } : {};
        await fetch(`${base}/large?id=${id}`, init);
      }
    }, origin, ids);
    await until(async () => {
      await makeGarbage(app);
      return ids.every((id) => fake.closedEarly.has(id));
    }, () => `the host closed the connections of the dropped bodies (closed: ${[...fake.closedEarly].join(', ')})`, 40_000);
  });

  it('keep every body the page still holds or is reading, whatever the collector does', async () => {
    await app.script(async (base) => {
      window.heldResponse = await fetch(`${base}/small`);
      window.heldReader = (await fetch(`${base}/small`)).body.getReader();
      // Nothing of the page holds this response while its body is read.
      window.beingRead = fetch(`${base}/trickle`).then((response) => response.text());
    }, origin);
    for (let round = 0; round < 10; round += 1) {
      await makeGarbage(app);
      await sleep(100);
    }
    const bodies = await app.script(async () => {
      const bytes = [];
      for (let piece = await window.heldReader.read(); !piece.done; piece = await window.heldReader.read()) bytes.push(...piece.value);
      return { held: await window.heldResponse.text(), reader: new TextDecoder().decode(new Uint8Array(bytes)), trickled: await window.beingRead };
    });
    assert.deepEqual(bodies, { held: 'small', reader: 'small', trickled: 'x'.repeat(10) });
  });
});

describe('requests to this machine\'s own names', { skip }, () => {
  let app;
  const servers = [];
  const origins = [];
  let port;
  reportFailures(() => app);

  before(async () => {
    const handler = (request, response) => {
      origins.push(request.headers.origin ?? null);
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
      response.end(`local ${request.url}`);
    };
    // localhost may be looked up as either address: one fake on each, on the same port.
    for (const host of ['127.0.0.1', '::1']) {
      const server = createServer(handler);
      const listening = await new Promise((resolve) => {
        server.once('error', () => resolve(false));
        server.listen(port ?? 0, host, () => resolve(true));
      });
      if (!listening) continue;
      port ??= server.address().port;
      servers.push(server);
    }
    app = await launch({ args: ['--automation'] });
    await openReader(app, { timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    for (const server of servers) server.close();
  });

  it('stay with the page\'s own fetch, which the page\'s policy lets through', async () => {
    const answers = await app.script(async (addresses) => {
      const results = [];
      for (const address of addresses) {
        try {
          const response = await fetch(address);
          results.push(`${response.status} ${await response.text()}`);
        } catch (error) {
          results.push(`${error.name}: ${error.message}`);
        }
      }
      return results;
    }, [`http://127.0.0.1:${port}/numeric`, `http://LOCALHOST:${port}/named`]);
    assert.deepEqual(answers, ['200 local /numeric', '200 local /named']);
    // The page's own fetch tells its origin; the host's requests do not.
    assert.deepEqual(origins, ['orvel://app', 'orvel://app']);
  });
});
