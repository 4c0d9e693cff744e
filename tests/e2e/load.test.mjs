// The host under load: tens of thousands of calls in flight at once, across the host's own commands
// and every plugin that answers from a worker, the UI thread or a thread of its own (a database's, an
// outside request's), repeated round after round. Each answer must be the right one and the host must
// still be running at the end.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;

// A document of the app origin in which none of the page's own code runs, so only the test calls.
const CODE_FREE_URL = 'orvel://app/assets/main.js';

const CALLS_PER_ROUND = 24_000;
// Outside requests of a round, each several calls; they stay below the host's cap on open requests.
const REQUESTS_PER_ROUND = 100;
// ORVEL_E2E_LOAD_ROUNDS runs more rounds, to soak the host for longer.
const ROUNDS = Number(process.env.ORVEL_E2E_LOAD_ROUNDS ?? 4);
const ROUND_TIMEOUT_MS = 120_000;

// Runs in the page: starts one round of calls without waiting for them (a round outlasts the driver's
// script time-out) and keeps a tally of the answers that were not the expected ones.
function startRound(round, count, readablePath, requests, serverOrigin) {
  const db = 'sqlite:orvel.db';
  const tally = { settled: 0, wrong: [] };
  window.__round = tally;
  const bytes = new Uint8Array([round, 1, 2, 3]);
  const expect = (kind, promise, check) => promise.then(
    (value) => ({ ok: true, value }),
    (reason) => ({ ok: false, value: reason }),
  ).then((outcome) => {
    tally.settled += 1;
    let fine;
    try {
      fine = check(outcome);
    } catch {
      fine = false;
    }
    if (!fine && tally.wrong.length < 20) tally.wrong.push({ kind, outcome: JSON.stringify(outcome).slice(0, 200) });
  });
  const invoke = window.__SHELL_IPC__.invoke;
  return (async () => {
    await invoke('sql.load', { db });
    await invoke('sql.execute', { db, query: 'CREATE TABLE IF NOT EXISTS load_probe (n INTEGER)', values: [] });
    const rid = await invoke('store.load', { path: 'load-probe.json' });
    await invoke('book_save', { id: 'load_probe', bytes: Array.from(bytes) });
    const calls = [];
    const kinds = [
      () => expect('book_exists', invoke('book_exists', { id: 'load_probe' }), (o) => o.ok && o.value === true),
      () => expect('book_load', invoke('book_load', { id: 'load_probe' }),
        (o) => o.ok && o.value instanceof Uint8Array && o.value.length === 4 && o.value[1] === 1),
      (i) => expect('book_save', invoke('book_save', { id: `load_${i % 50}`, bytes: [i % 256] }), (o) => o.ok && o.value === null),
      (i) => expect('book_save bytes', invoke('book_save', { id: `load_raw_${i % 20}`, bytes }), (o) => o.ok && o.value === null),
      () => expect('book_delete missing', invoke('book_delete', { id: 'never_saved' }), (o) => !o.ok && typeof o.value === 'string'),
      () => expect('take_pending_open_file', invoke('take_pending_open_file'), (o) => o.ok && o.value === null),
      (i) => expect('sql.execute', invoke('sql.execute', { db, query: 'INSERT INTO load_probe (n) VALUES (?)', values: [i] }),
        (o) => o.ok && o.value[0] === 1),
      (i) => expect('sql.select', invoke('sql.select', { db, query: 'SELECT ? AS n', values: [i] }),
        (o) => o.ok && o.value[0].n === i),
      (i) => expect('store.set', invoke('store.set', { rid, key: `k${i % 100}`, value: { i } }), (o) => o.ok && o.value === null),
      () => expect('store.get', invoke('store.get', { rid, key: 'absent' }), (o) => o.ok && o.value[1] === false),
      () => expect('store.save', invoke('store.save', { rid }), (o) => o.ok && o.value === null),
      () => expect('fs.exists', invoke('fs.exists', { path: readablePath }), (o) => o.ok && o.value === true),
      () => expect('fs.read_file', invoke('fs.read_file', { path: readablePath }),
        (o) => o.ok && o.value instanceof Uint8Array && o.value.length === 3),
      (i) => expect('event.emit', invoke('event.emit', { event: 'load-probe', payload: i }), (o) => o.ok && o.value === null),
      () => expect('not found', invoke('no_such_command', {}), (o) => !o.ok && o.value.includes('no_such_command')),
      () => expect('invalid', invoke('book_save', { bytes: [1] }), (o) => !o.ok && o.value.includes('id')),
    ];
    for (let i = 0; i < count; i += 1) calls.push(kinds[i % kinds.length](i));
    const fetchWhole = async (i) => {
      const rid = await invoke('http.fetch', { url: `${serverOrigin}/echo/${i}`, method: 'GET', headers: [] });
      const head = await invoke('http.fetch_send', { rid });
      let text = '';
      for (let piece; (piece = await invoke('http.fetch_read_body', { rid })) !== null;) text += new TextDecoder().decode(piece);
      return { status: head.status, text };
    };
    for (let i = 0; i < requests; i += 1) {
      calls.push(expect('http', fetchWhole(i), (o) => o.ok && o.value.status === 200 && o.value.text === `/echo/${i}`));
    }
    await Promise.all(calls);
    tally.done = true;
  })().catch((error) => {
    tally.failed = String(error);
  });
}

describe('the host under load', { skip }, () => {
  let app;
  let server;
  let serverOrigin;
  reportFailures(() => app);

  before(async () => {
    server = createServer((request, response) => response.end(request.url));
    await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
    serverOrigin = `http://127.0.0.2:${server.address().port}`;
    app = await launch();
    writeFileSync(join(app.home, 'e2e', 'readable.bin'), Buffer.from([1, 2, 3]));
    await app.open(CODE_FREE_URL);
  });
  after(async () => {
    await app?.close();
    server?.close();
  });

  it(`answers ${ROUNDS} rounds of ${CALLS_PER_ROUND} concurrent calls and ${REQUESTS_PER_ROUND} outside requests rightly and keeps running`, async () => {
    const pid = app.pid();
    const readable = join(app.home, 'e2e', 'readable.bin');
    for (let round = 1; round <= ROUNDS; round += 1) {
      await app.script(startRound, round, CALLS_PER_ROUND, readable, REQUESTS_PER_ROUND, serverOrigin);
      const tally = await app.waitFor(() => (window.__round.done || window.__round.failed) && window.__round, ROUND_TIMEOUT_MS);
      assert.equal(tally.failed, undefined, `round ${round} could not start`);
      assert.equal(tally.settled, CALLS_PER_ROUND + REQUESTS_PER_ROUND, `round ${round}`);
      assert.deepEqual(tally.wrong, [], `round ${round}`);
      assert.equal(app.isRunning(), true, `the host ended in round ${round}`);
    }
    assert.equal(app.pid(), pid);
    // The page still talks to the same host.
    assert.equal(await app.script(() => window.__SHELL_IPC__.invoke('book_exists', { id: 'load_probe' })), true);
  });
});
