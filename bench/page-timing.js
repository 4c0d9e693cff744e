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

// Runs `work` and answers its result with the longest the page's own thread was kept from a 1 ms
// timer meanwhile.
export async function longestPause(work) {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const beat = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(beat, 1);
  };
  setTimeout(beat, 1);
  try {
    return { result: await work(), longestPauseMs: longest };
  } finally {
    running = false;
  }
}
