// Timing helpers for a page under measurement, shared by the reader's bench (injected as a script)
// and pdf.js's probe (imported as a module): nothing here may use anything outside itself.

// Settles once the page has painted what was changed before the call: after the next frame's
// callbacks, and the rendering update that follows them.
export function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(null);
  }));
}

// From now on, for each key pressed, in `times`: `painted`, the time from the key to the page painted
// after every handler of it has run (a listener on the window's bubbling phase runs after the page's
// own on the document), and `busy`, the part of it the page worked: its handlers, then its next
// rendering update (style, layout, paint), without the wait for that frame in between. The key's
// event is stamped when the engine made it, on the clock of performance.now().
export function timeKeysToPaint(times = []) {
  window.addEventListener('keydown', (event) => {
    const pressed = event.timeStamp;
    const handled = performance.now();
    requestAnimationFrame(() => {
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const painted = performance.now();
        times.push({ painted: painted - pressed, busy: handled - pressed + painted - frame });
      };
      channel.port2.postMessage(null);
    });
  });
  return times;
}

// Settles once `check()` holds, looking every `everyMs` (1 ms unless given); fails after `timeoutMs`
// (never unless given), naming what it waited for.
export function until(check, { everyMs = 1, timeoutMs = Infinity, stage = 'the page' } = {}) {
  const deadline = performance.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const look = () => {
      if (check()) resolve();
      else if (performance.now() > deadline) reject(new Error(`timed out waiting for ${stage}`));
      else setTimeout(look, everyMs);
    };
    look();
  });
}

// Runs `work` and answers its result with the longest the page's own thread was kept from a timer
// of `beatMs` (1 ms unless given) meanwhile, less the timer's own delay, and the longest after
// `mark()` was called (work calls it where a second stretch begins; null if it never does).
export async function longestPause(work, beatMs = 1) {
  let longest = 0;
  let longestAfterMark = null;
  let last = performance.now();
  let running = true;
  const beat = () => {
    const now = performance.now();
    const pause = Math.max(0, now - last - beatMs);
    longest = Math.max(longest, pause);
    if (longestAfterMark !== null) longestAfterMark = Math.max(longestAfterMark, pause);
    last = now;
    if (running) setTimeout(beat, beatMs);
  };
  const mark = () => {
    longestAfterMark = 0;
  };
  setTimeout(beat, beatMs);
  try {
    return { result: await work(mark), longestPauseMs: longest, longestPauseAfterMarkMs: longestAfterMark };
  } finally {
    running = false;
  }
}
