// Waits for the bridge object and for its copy of the stored settings into local storage. The bridge
// comes only after the MuPDF module has initialised (about a second, more on a slow machine), so a
// fixed delay is never enough; a bridge that never comes must not hold the page up for ever.

export const SETTINGS_WAIT_MS = 10_000;
export const BRIDGE_POLL_MS = 50;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Answers "ready" once getBridge() answers an object with a preloadSettings promise and that promise
// has settled (fulfilled or not), or "timeout" when timeoutMs pass first; with timeoutMs Infinity it
// waits however long that takes.
export async function waitForSettings(getBridge, { timeoutMs = SETTINGS_WAIT_MS, pollMs = BRIDGE_POLL_MS, now = Date.now } = {}) {
  const deadline = now() + timeoutMs;
  let bridge = getBridge();
  while (!bridge?.preloadSettings) {
    const left = deadline - now();
    if (left <= 0) return 'timeout';
    await sleep(Math.min(pollMs, left));
    bridge = getBridge();
  }
  const settled = Promise.resolve(bridge.preloadSettings).then(() => 'ready', () => 'ready');
  const left = Math.max(0, deadline - now());
  if (left === Infinity) return settled;
  let timer;
  const outcome = await Promise.race([settled, new Promise((resolve) => { timer = setTimeout(() => resolve('timeout'), left); })]);
  clearTimeout(timer);
  return outcome;
}
