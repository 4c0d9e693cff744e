// The host under load: tens of thousands of calls in flight at once, across the host's own commands
// and every plugin that answers from a worker, the UI thread or a thread of its own, repeated round
// after round. Each answer must be the right one and the host must still be running at the end.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;

// A document of the app origin in which none of the page's own code runs, so only the test calls.
const CODE_FREE_URL = 'orvel://app/assets/main.js';

const CALLS_PER_ROUND = 24_000;
// ORVEL_E2E_LOAD_ROUNDS runs more rounds, to soak the host for longer.
const ROUNDS = Number(process.env.ORVEL_E2E_LOAD_ROUNDS ?? 4);
const ROUND_TIMEOUT_MS = 120_000;

// Runs in the page: starts one round of calls without waiting for them (a round outlasts the driver's
// script time-out) and keeps a tally of the answers that were not the expected ones.
function startRound(round, count, readablePath) {
  const db = 'sqlite:orvel.db';
  const tally = { settled: 0, wrong: [], kinds: {} };
  window.__round = tally;
  const bytes = new Uint8Array([round, 1, 2, 3]);
  const expect = (kind, promise, check) => {
    tally.kinds[kind] = (tally.kinds[kind] ?? 0) + 1;
    return promise.then(
      (value) => ({ ok: true, value }),
      (reason) => ({ ok: false, value: reason }),
    ).then((outcome) => {
      tally.settled += 1;
      let fine = false;
      try {
        fine = check(outcome);
      } catch {
        fine = false;
      }
      if (!fine && tally.wrong.length < 20) tally.wrong.push({ kind, outcome: JSON.stringify(outcome).slice(0, 200) });
    });
  };
  const invoke = window.__SHELL_IPC__.invoke;
  return (async () => {
    await invoke('sql.load', { db });
    await invoke('sql.execute', { db, query: 'CREATE TABLE IF NOT EXISTS load_probe (n INTEGER)', values: [] });
    const rid = await invoke('store.load', { path: 'load-probe.json' });
    await invoke('book_save', { id: 'load_probe', bytes: Array.from(bytes) });
    const calls = [];
    const kinds = [
      (i) => expect('book_exists', invoke('book_exists', { id: 'load_probe' }), (o) => o.ok && o.value === true),
      (i) => expect('book_load', invoke('book_load', { id: 'load_probe' }),
        (o) => o.ok && o.value instanceof Uint8Array && o.value.length === 4 && o.value[1] === 1),
      (i) => expect('book_save', invoke('book_save', { id: `load_${i % 50}`, bytes: [i % 256] }), (o) => o.ok && o.value === null),
      (i) => expect('book_save bytes', invoke('book_save', { id: `load_raw_${i % 20}`, bytes }), (o) => o.ok && o.value === null),
      (i) => expect('book_delete missing', invoke('book_delete', { id: 'never_saved' }), (o) => !o.ok && typeof o.value === 'string'),
      (i) => expect('take_pending_open_file', invoke('take_pending_open_file'), (o) => o.ok && o.value === null),
      (i) => expect('sql.execute', invoke('sql.execute', { db, query: 'INSERT INTO load_probe (n) VALUES (?)', values: [i] }),
        (o) => o.ok && o.value[0] === 1),
      (i) => expect('sql.select', invoke('sql.select', { db, query: 'SELECT ? AS n', values: [i] }),
        (o) => o.ok && o.value[0].n === i),
      (i) => expect('store.set', invoke('store.set', { rid, key: `k${i % 100}`, value: { i } }), (o) => o.ok && o.value === null),
      (i) => expect('store.get', invoke('store.get', { rid, key: 'absent' }), (o) => o.ok && o.value[1] === false),
      (i) => expect('store.save', invoke('store.save', { rid }), (o) => o.ok && o.value === null),
      (i) => expect('fs.exists', invoke('fs.exists', { path: readablePath }), (o) => o.ok && o.value === true),
      (i) => expect('fs.read_file', invoke('fs.read_file', { path: readablePath }),
        (o) => o.ok && o.value instanceof Uint8Array && o.value.length === 3),
      (i) => expect('event.emit', invoke('event.emit', { event: 'load-probe', payload: i }), (o) => o.ok && o.value === null),
      (i) => expect('not found', invoke('no_such_command', {}), (o) => !o.ok && o.value.includes('no_such_command')),
      (i) => expect('invalid', invoke('book_save', { bytes: [1] }), (o) => !o.ok && o.value.includes('id')),
    ];
    for (let i = 0; i < count; i += 1) calls.push(kinds[i % kinds.length](i));
    await Promise.all(calls);
    tally.done = true;
  })().catch((error) => {
    tally.failed = String(error);
  });
}

describe('the host under load', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    writeFileSync(join(app.home, 'e2e', 'readable.bin'), Buffer.from([1, 2, 3]));
    await app.open(CODE_FREE_URL);
  });
  after(() => app?.close());

  it(`answers ${ROUNDS} rounds of ${CALLS_PER_ROUND} concurrent calls rightly and keeps running`, async () => {
    const pid = app.pid();
    const readable = join(app.home, 'e2e', 'readable.bin');
    for (let round = 1; round <= ROUNDS; round += 1) {
      await app.script(startRound, round, CALLS_PER_ROUND, readable);
      const tally = await app.waitFor(() => (window.__round.done || window.__round.failed) && window.__round, ROUND_TIMEOUT_MS);
      assert.equal(tally.failed, undefined, `round ${round} could not start`);
      assert.equal(tally.settled, CALLS_PER_ROUND, `round ${round}`);
      assert.deepEqual(tally.wrong, [], `round ${round}`);
      assert.equal(app.isRunning(), true, `the host ended in round ${round}`);
    }
    assert.equal(app.pid(), pid);
    // The page still talks to the same host.
    assert.equal(await app.script(() => window.__SHELL_IPC__.invoke('book_exists', { id: 'load_probe' })), true);
  });
});
