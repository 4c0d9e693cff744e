import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createKeyedQueue } from '../../lib/library/keyed-queue.js';

const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('createKeyedQueue', () => {
  it('runs the tasks of one key one after another, in call order, each answering its own outcome', async () => {
    const run = createKeyedQueue();
    const log = [];
    const task = (name, ms) => async () => {
      log.push(`${name} start`);
      await later(ms);
      log.push(`${name} end`);
      return name;
    };
    const outcomes = await Promise.all([run('a', task('first', 20)), run('a', task('second', 1)), run('a', task('third', 5))]);
    assert.deepEqual(outcomes, ['first', 'second', 'third']);
    assert.deepEqual(log, ['first start', 'first end', 'second start', 'second end', 'third start', 'third end']);
  });

  it('goes on after a failed task, whose failure reaches only its own caller', async () => {
    const run = createKeyedQueue();
    const failed = run('a', async () => { throw 'write failed'; });
    const next = run('a', async () => 'written');
    await assert.rejects(failed, (reason) => reason === 'write failed');
    assert.equal(await next, 'written');
  });

  it('does not hold up the tasks of another key', async () => {
    const run = createKeyedQueue();
    const log = [];
    const slow = run('a', async () => { await later(30); log.push('a'); });
    await run('b', async () => log.push('b'));
    await slow;
    assert.deepEqual(log, ['b', 'a']);
  });
});
