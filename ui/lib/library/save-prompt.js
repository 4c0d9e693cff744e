// The save prompt's texts and its two timers: a countdown that ticks once a second from 30 and the
// auto-confirm 30 s after the prompt opens. The clock (setTimeout and clearTimeout) is given, so the
// timing runs under a test's fake clock.

export const AUTO_SAVE_MS = 30_000;
export const COUNTDOWN_START = 30;
const TICK_MS = 1_000;
const TITLE_SHOWN_WHOLE = 30;
const TITLE_CUT = 28;

export function displayTitle(title) {
  return title.length > TITLE_SHOWN_WHOLE ? `${title.slice(0, TITLE_CUT)}…` : title;
}

export function promptHeading(title) {
  return `Add "${displayTitle(title)}" to library?`;
}

export function countdownText(count, defaultMode) {
  return `Auto-saves to ${defaultMode === 'local' ? 'browser' : 'location'} in ${count}s`;
}

// start() (re)starts both timers: onTick(count) each second with 29, 28, … 0, then onExpire() once
// at 30 s. stop() ends both; neither callback runs after it. At most one of each timer exists: the
// countdown is a chain of one-second timers, each set by the one before.
export function createPromptTimers({ onTick, onExpire, clock = globalThis }) {
  let countdown = null;
  let expiry = null;

  function stop() {
    clock.clearTimeout(countdown);
    clock.clearTimeout(expiry);
    countdown = null;
    expiry = null;
  }

  function tickFrom(count) {
    countdown = clock.setTimeout(() => {
      countdown = null;
      if (count > 1) tickFrom(count - 1);
      onTick(count - 1);
    }, TICK_MS);
  }

  function start() {
    stop();
    tickFrom(COUNTDOWN_START);
    expiry = clock.setTimeout(() => {
      expiry = null;
      onExpire();
    }, AUTO_SAVE_MS);
  }

  return { start, stop, get running() { return expiry !== null; } };
}
