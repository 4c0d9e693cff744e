import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { AUTO_SAVE_MS, countdownText, createPromptTimers, promptHeading } from '../../lib/library/save-prompt.js';

describe('the save prompt\u2019s texts', () => {
  it('shows a title of 30 characters whole and cuts one of 31 to 28 and "…"', () => {
    const thirty = 'A'.repeat(30);
    assert.equal(promptHeading(thirty), `Add "${thirty}" to library?`);
    assert.equal(promptHeading(`${'B'.repeat(28)}CDE`), `Add "${'B'.repeat(28)}…" to library?`);
  });

  it('names where the auto-save goes by the default mode', () => {
    assert.equal(countdownText(29, 'local'), 'Auto-saves to browser in 29s');
    assert.equal(countdownText(29, 'locate'), 'Auto-saves to location in 29s');
  });
});

// The timers run under Node's mock clock, which the prompt's timers take as the global clock. The
// clock is moved a millisecond at a time: a timer set by a timer's callback is then due exactly when
// it would be in a page.
function startPrompt(t) {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const ticks = [];
  let expired = 0;
  const timers = createPromptTimers({ onTick: (count) => ticks.push(count), onExpire: () => { expired += 1; } });
  const tick = (ms) => {
    for (let i = 0; i < ms; i += 1) t.mock.timers.tick(1);
  };
  return { timers, ticks, expired: () => expired, tick };
}

describe('the save prompt\u2019s timers', () => {
  it('counts down once a second and confirms once, 30 s after it opened', (t) => {
    const { timers, ticks, expired, tick } = startPrompt(t);
    timers.start();
    tick(999);
    assert.deepEqual(ticks, []);
    tick(1);
    assert.deepEqual(ticks, [29]);
    tick(AUTO_SAVE_MS - 1_001);
    assert.equal(expired(), 0);
    tick(1);
    assert.equal(expired(), 1);
    assert.deepEqual(ticks, Array.from({ length: 30 }, (_, i) => 29 - i));
    assert.equal(timers.running, false);
    tick(60_000);
    assert.equal(expired(), 1);
    assert.equal(ticks.length, 30);
  });

  it('starts again from 30 when the prompt is shown again while open', (t) => {
    const { timers, ticks, expired, tick } = startPrompt(t);
    timers.start();
    tick(20_000);
    timers.start();
    tick(1_000);
    assert.equal(ticks.at(-1), 29);
    tick(28_999);
    assert.equal(expired(), 0, 'the first showing\u2019s timer still ran');
    tick(1);
    assert.equal(expired(), 1);
  });

  it('never confirms or ticks once stopped', (t) => {
    const { timers, ticks, expired, tick } = startPrompt(t);
    timers.start();
    tick(5_000);
    timers.stop();
    tick(60_000);
    assert.equal(expired(), 0);
    assert.deepEqual(ticks, [29, 28, 27, 26, 25]);
    assert.equal(timers.running, false);
  });
});
