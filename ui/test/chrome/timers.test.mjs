import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { debounce } from '../../lib/chrome/debounce.js';
import { TOAST_MS, createToast } from '../../lib/chrome/toast-timer.js';

// A clock whose time moves only when a test says so; stands in for setTimeout and clearTimeout.
class FakeClock {
  #now = 0;
  #nextId = 1;
  #timers = new Map();

  setTimeout = (fn, ms) => {
    const id = this.#nextId++;
    this.#timers.set(id, { at: this.#now + ms, fn });
    return id;
  };

  clearTimeout = (id) => {
    this.#timers.delete(id);
  };

  get now() {
    return this.#now;
  }

  get pending() {
    return this.#timers.size;
  }

  // Moves the time on, running each timer that falls due, in the order of its time.
  advance(ms) {
    const end = this.#now + ms;
    for (;;) {
      const due = [...this.#timers].filter(([, t]) => t.at <= end).sort(([, a], [, b]) => a.at - b.at)[0];
      if (!due) break;
      const [id, timer] = due;
      this.#timers.delete(id);
      this.#now = timer.at;
      timer.fn();
    }
    this.#now = end;
  }
}

describe('debounce', () => {
  it('runs once, ms after the last call, with the latest arguments', () => {
    const clock = new FakeClock();
    const calls = [];
    const run = debounce((...args) => calls.push([clock.now, ...args]), 100, clock);
    run('a');
    clock.advance(60);
    run('b', 2);
    clock.advance(99);
    assert.deepEqual(calls, []);
    clock.advance(1);
    assert.deepEqual(calls, [[160, 'b', 2]]);
    clock.advance(1000);
    assert.equal(calls.length, 1);
  });

  it('runs again for calls after a run, and keeps the receiver', () => {
    const clock = new FakeClock();
    const seen = [];
    const holder = { name: 'holder', run: debounce(function record(x) { seen.push([this.name, x]); }, 50, clock) };
    holder.run(1);
    clock.advance(50);
    holder.run(2);
    clock.advance(50);
    assert.deepEqual(seen, [['holder', 1], ['holder', 2]]);
  });
});

describe('the one toast', () => {
  function toastOn(clock) {
    const screen = { text: '', shown: false };
    const notify = createToast({
      show: (text) => Object.assign(screen, { text, shown: true }),
      hide: () => { screen.shown = false; },
      timers: clock,
    });
    return { screen, notify };
  }

  it('stays 2,800 ms', () => {
    const clock = new FakeClock();
    const { screen, notify } = toastOn(clock);
    notify('Saved');
    clock.advance(TOAST_MS - 1);
    assert.deepEqual(screen, { text: 'Saved', shown: true });
    clock.advance(1);
    assert.equal(screen.shown, false);
    assert.equal(TOAST_MS, 2800);
  });

  it('replaces the shown message at once and hides 2,800 ms after the newer one', () => {
    const clock = new FakeClock();
    const { screen, notify } = toastOn(clock);
    notify('first');
    clock.advance(1000);
    notify('second');
    assert.deepEqual(screen, { text: 'second', shown: true });
    clock.advance(1800);
    assert.equal(screen.shown, true, 'the first message\'s timer must not hide the second');
    clock.advance(999);
    assert.equal(screen.shown, true);
    clock.advance(1);
    assert.equal(screen.shown, false);
    assert.equal(clock.pending, 0);
  });

  it('takes a message down early only while it is the one shown', () => {
    const clock = new FakeClock();
    const { screen, notify } = toastOn(clock);
    const failed = notify('MOBI error: Could not extract text from MOBI file');
    notify.withdraw(failed);
    assert.equal(screen.shown, false);
    assert.equal(clock.pending, 0);
    const again = notify('FB2 error: broken');
    const later = notify('Saved');
    notify.withdraw(again);
    assert.deepEqual(screen, { text: 'Saved', shown: true }, 'a later message stays');
    clock.advance(TOAST_MS);
    assert.equal(screen.shown, false);
    notify.withdraw(later);
    assert.equal(screen.shown, false);
  });
});
