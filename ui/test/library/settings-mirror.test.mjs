import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  GenerationClock, MirrorQueue, generationKey, isSettingsKey, mirroredCopies, newerCopy, reconcile,
} from '../../lib/library/settings-mirror.js';

test('mirrors only orvel_ keys', () => {
  for (const [key, expected] of [['orvel_theme', true], ['orvel_', true], ['theme', false], ['Orvel_x', false], ['', false], [5, false]])
    assert.equal(isSettingsKey(key), expected, String(key));
  assert.equal(isSettingsKey(generationKey('orvel_theme')), false, 'a generation is no setting of its own');
});

test('reads each side\'s copies: values as text, generations beside them, nothing else', () => {
  const copies = mirroredCopies([
    ['orvel_theme', 'dark'],
    ['orvel_size', 5],
    ['orvel_list', [1, { a: 2 }]],
    [generationKey('orvel_theme'), '17'],
    [generationKey('orvel_size'), 18],
    [generationKey('orvel_gone'), 19],
    [generationKey('orvel_bad'), 'soon'],
    [generationKey('other'), 20],
    ['other', 'x'],
    ['', 'y'],
  ]);
  assert.deepEqual(Object.fromEntries(copies), {
    orvel_theme: { value: 'dark', generation: 17 },
    orvel_size: { value: '5', generation: 18 },
    orvel_list: { value: '[1,{"a":2}]', generation: undefined },
    orvel_gone: { value: undefined, generation: 19 },
  });
});

const copy = (value, generation) => ({ value, generation });

test('the newer copy of a key stands', () => {
  const cases = [
    ['store newer (local storage had not committed the last write)', copy('old', 5), copy('new', 6), 'store'],
    ['local newer (the store file could not be written)', copy('new', 7), copy('old', 6), 'local'],
    ['a tie: local storage, whose value may be one the mirror did not count', copy('a', 6), copy('b', 6), 'local'],
    ['no generations: local storage whenever it holds the key', copy('local', undefined), copy('stored', undefined), 'local'],
    ['no generations, the key only stored', undefined, copy('stored', undefined), 'store'],
    ['no generations, an empty local value still wins', copy('', undefined), copy('stored', undefined), 'local'],
    ['a store written before generations were kept', copy('local', 4), copy('stored', undefined), 'local'],
    ['local storage written before generations were kept', copy('local', undefined), copy('stored', 9), 'local'],
    ['a key local storage lacks, stored with a generation', undefined, copy('stored', 9), 'store'],
    ['deleted in the store after local storage last committed', copy('kept', 5), copy(undefined, 6), 'store'],
    ['deleted locally, the store file not written since', copy(undefined, 6), copy('kept', 5), 'local'],
    ['stored again after a deletion local storage still holds', copy(undefined, 6), copy('back', 7), 'store'],
  ];
  for (const [name, local, stored, expected] of cases) assert.equal(newerCopy(local, stored), expected, name);
});

const fixedClock = (start) => new GenerationClock(() => start);

test('reconciling writes the standing copy where it is missing, with a generation on both sides', () => {
  const local = new Map([
    ['orvel_same', copy('x', 3)],
    ['orvel_stale', copy('old', 4)],
    ['orvel_ahead', copy('new', 8)],
    ['orvel_unstamped', copy('mine', undefined)],
    ['orvel_deleted_here', copy(undefined, 9)],
    ['orvel_deleted_there', copy('was', 2)],
  ]);
  const stored = new Map([
    ['orvel_same', copy('x', 3)],
    ['orvel_stale', copy('new', 7)],
    ['orvel_ahead', copy('old', 5)],
    ['orvel_unstamped', copy('theirs', undefined)],
    ['orvel_deleted_here', copy('was', 1)],
    ['orvel_deleted_there', copy(undefined, 6)],
    ['orvel_only_stored', copy('s', undefined)],
  ]);
  const { toLocal, toStore } = reconcile(local, stored, fixedClock(0));
  // Stamps come after the highest generation seen, 9.
  assert.deepEqual(toLocal, [
    { key: 'orvel_stale', value: 'new', generation: 7 },
    { key: 'orvel_unstamped', value: 'mine', generation: 10 },
    { key: 'orvel_deleted_there', value: undefined, generation: 6 },
    { key: 'orvel_only_stored', value: 's', generation: 11 },
  ]);
  assert.deepEqual(toStore, [
    { key: 'orvel_ahead', value: 'new', generation: 8 },
    { key: 'orvel_unstamped', value: 'mine', generation: 10 },
    { key: 'orvel_deleted_here', value: undefined, generation: 9 },
    { key: 'orvel_only_stored', value: 's', generation: 11 },
  ]);
});

test('a missing or emptied store never empties local storage: every local key goes to the store', () => {
  const local = new Map([['orvel_highlights', copy('[1]', 4)], ['orvel_theme', copy('dark', undefined)]]);
  const { toLocal, toStore } = reconcile(local, new Map(), fixedClock(100));
  assert.deepEqual(toLocal, [{ key: 'orvel_theme', value: 'dark', generation: 100 }]);
  assert.deepEqual(toStore, [
    { key: 'orvel_highlights', value: '[1]', generation: 4 },
    { key: 'orvel_theme', value: 'dark', generation: 100 },
  ]);
});

test('the clock never goes back, whatever the time says', () => {
  let now = 1000;
  const clock = new GenerationClock(() => now);
  assert.equal(clock.next(), 1000);
  assert.equal(clock.next(), 1001);
  clock.see(5000);
  now = 2000;
  assert.equal(clock.next(), 5001);
  now = 9000;
  assert.equal(clock.next(), 9000);
});

// Waits, a few milliseconds at a time, until the condition holds.
async function waitFor(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 2));
}

// A store whose operations answer out of order, as concurrent host calls may.
function slowStore() {
  const file = new Map();
  const memory = new Map();
  let saves = 0;
  let failing = null;
  const later = (fn) => new Promise((resolve, reject) => setTimeout(() => {
    try {
      resolve(fn());
    } catch (failure) {
      reject(failure);
    }
  }, Math.random() * 5));
  return {
    file,
    saves: () => saves,
    failWith: (failure) => { failing = failure; },
    set: (key, value) => later(() => memory.set(key, value)),
    delete: (key) => later(() => memory.delete(key)),
    save: () => later(() => {
      if (failing) throw failing;
      saves += 1;
      file.clear();
      for (const [k, v] of memory) file.set(k, v);
    }),
  };
}

test('the last write of a key is the value in the file once the saves settle', async () => {
  const store = slowStore();
  const queue = new MirrorQueue(async () => store);
  for (let i = 0; i < 50; i += 1) queue.write('orvel_page', (s) => s.set('orvel_page', String(i)));
  queue.write('orvel_gone', (s) => s.set('orvel_gone', 'x'));
  assert.equal(await queue.write('orvel_gone', (s) => s.delete('orvel_gone')), null);
  assert.equal(store.file.get('orvel_page'), '49');
  assert.equal(store.file.has('orvel_gone'), false);
  assert.ok(store.saves() < 52, 'writes queued behind each other share one save');
});

test('writes wait for the gate, and a failing step does not stop later ones', async () => {
  const store = slowStore();
  const reports = [];
  const queue = new MirrorQueue(async () => store, (keys, failure) => reports.push([keys, failure]));
  let open;
  const gate = new Promise((resolve) => { open = resolve; });
  queue.holdUntil(gate);
  const written = queue.write('orvel_a', (s) => s.set('orvel_a', '1'));
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(store.file.size, 0);
  open();
  assert.equal(await written, null);
  assert.equal(store.file.get('orvel_a'), '1');

  const failed = queue.write('orvel_x', () => { throw new Error('store unavailable'); });
  assert.equal(await queue.write('orvel_b', (s) => s.set('orvel_b', '2')), null);
  assert.equal((await failed).message, 'store unavailable');
  assert.equal(store.file.get('orvel_b'), '2');
  assert.deepEqual(reports.map(([keys, failure]) => [keys, failure?.message ?? null]), [
    [['orvel_a'], null],
    [['orvel_x'], 'store unavailable'],
    [['orvel_b'], null],
  ]);
});

test('every write that a failed save covered answers the failure, until a save succeeds', async () => {
  const store = slowStore();
  const reports = [];
  const queue = new MirrorQueue(async () => store, (keys, failure) => reports.push([keys, failure]));
  const full = 'cannot save /data/orvel-settings.json (write): No space left on device (os error 28)';
  store.failWith(full);
  const outcomes = [
    queue.write('orvel_highlights', (s) => s.set('orvel_highlights', '[1]')),
    queue.write('orvel_bookmarks', (s) => s.set('orvel_bookmarks', '[2]')),
  ];
  assert.deepEqual(await Promise.all(outcomes), [full, full]);
  assert.equal(await queue.whenStored(), full);
  assert.equal(store.file.size, 0);

  store.failWith(null);
  assert.equal(await queue.write('orvel_highlights', (s) => s.set('orvel_highlights', '[1,3]')), null);
  assert.equal(await queue.whenStored(), null);
  // The whole store is written again: the bookmarks that failed before are in the file too.
  assert.deepEqual(Object.fromEntries(store.file), { orvel_highlights: '[1,3]', orvel_bookmarks: '[2]' });
  assert.deepEqual(reports, [[['orvel_highlights', 'orvel_bookmarks'], full], [['orvel_highlights'], null]]);
});

test('a write goes to the store only after the page has had its turn, and writes keep their order', async () => {
  const store = slowStore();
  const turns = [];
  const queue = new MirrorQueue(async () => store, undefined, () => new Promise((resolve) => { turns.push(resolve); }));
  const sent = [];
  const outcomes = ['1', '2'].map((value) => queue.write('orvel_page', (s) => {
    sent.push(value);
    return s.set('orvel_page', value);
  }));
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.deepEqual(sent, [], 'nothing is sent before the page has its turn');
  for (let given = 0; given < 2; given += 1) {
    await waitFor(() => turns.length > 0);
    turns.shift()();
    await waitFor(() => sent.length > given);
  }
  assert.deepEqual(sent, ['1', '2']);
  assert.deepEqual(await Promise.all(outcomes), [null, null]);
  assert.equal(store.file.get('orvel_page'), '2');
});
