// A trailing debounce: each call cancels the pending run and schedules fn with the latest arguments
// ms milliseconds later. The timer functions can be given for tests.
export function debounce(fn, ms, timers = globalThis) {
  let pending = null;
  return function debounced(...args) {
    if (pending !== null) timers.clearTimeout(pending);
    pending = timers.setTimeout(() => {
      pending = null;
      fn.apply(this, args);
    }, ms);
  };
}
