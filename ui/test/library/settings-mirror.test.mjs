import assert from 'node:assert/strict';
import { test } from 'node:test';

import { entriesToPreload, isSettingsKey, MirrorQueue } from '../../lib/library/settings-mirror.js';

test('mirrors only orvel_ keys', () => {
  for (const [key, expected] of [['orvel_theme', true], ['orvel_', true], ['theme', false], ['Orvel_x', false], ['', false], [5, false]])
    assert.equal(isSettingsKey(key), expected, String(key));
});

test('preloads settings keys that local storage lacks, as text; local storage wins', () => {
  const local = new Map([['orvel_theme', 'dark'], ['orvel_empty', '']]);
  const copies = entriesToPreload(
    [
      ['orvel_theme', 'light'],
      ['orvel_empty', 'stored'],
      ['orvel_font', 'Lora'],
      ['orvel_size', 5],
      ['orvel_list', [1, { a: 2 }]],
      ['other', 'x'],
      ['', 'y'],
    ],
    (key) => local.has(key),
  );
  assert.deepEqual(copies, [
    ['orvel_font', 'Lora'],
    ['orvel_size', '5'],
    ['orvel_list', '[1,{"a":2}]'],
  ]);
});

// A store whose operations answer out of order, as concurrent host calls may.
function slowStore() {
  const file = new Map();
  const memory = new Map();
  let saves = 0;
  const later = (fn) => new Promise((resolve) => setTimeout(() => resolve(fn()), Math.random() * 5));
  return {
    file,
    saves: () => saves,
    set: (key, value) => later(() => memory.set(key, value)),
    delete: (key) => later(() => memory.delete(key)),
    save: () => later(() => {
      saves += 1;
      file.clear();
      for (const [k, v] of memory) file.set(k, v);
    }),
  };
}

test('the last write of a key is the value in the file once the saves settle', async () => {
  const store = slowStore();
  const queue = new MirrorQueue(async () => store);
  let last;
  for (let i = 0; i < 50; i += 1) last = queue.write((s) => s.set('orvel_page', String(i)));
  queue.write((s) => s.set('orvel_gone', 'x'));
  last = queue.write((s) => s.delete('orvel_gone'));
  await last;
  assert.equal(store.file.get('orvel_page'), '49');
  assert.equal(store.file.has('orvel_gone'), false);
  assert.ok(store.saves() < 52, 'writes queued behind each other share one save');
});

test('writes wait for the gate, and a failing step does not stop later ones', async () => {
  const store = slowStore();
  const errors = [];
  const queue = new MirrorQueue(async () => store, (error) => errors.push(error));
  let open;
  const gate = new Promise((resolve) => { open = resolve; });
  queue.holdUntil(gate);
  const written = queue.write((s) => s.set('orvel_a', '1'));
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(store.file.size, 0);
  open();
  await written;
  assert.equal(store.file.get('orvel_a'), '1');

  queue.write(() => { throw new Error('store unavailable'); });
  await queue.write((s) => s.set('orvel_b', '2'));
  assert.equal(store.file.get('orvel_b'), '2');
  assert.equal(errors.length, 1);
});
