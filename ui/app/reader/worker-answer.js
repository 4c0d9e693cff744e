// One question put to a worker made for it, for a book's load: the worker is ended once it has
// answered or the load has been overtaken. A worker answers its message once, { failed } when it
// could not do the work.

// How often a waiting load looks whether it has been overtaken.
const OVERTAKEN_POLL_MS = 100;

// Answers the worker's answer, or null once the load is no longer current; null at once when no
// worker can be had (nothing is then transferred). Rejects when the worker fails or answers { failed }.
export function askWorker(url, message, load, { transfer = [], name = 'worker' } = {}) {
  if (typeof Worker !== 'function') return Promise.resolve(null);
  let worker;
  try {
    worker = new Worker(url, { type: 'module' });
  } catch (failure) {
    console.warn(`the ${name} could not be made:`, failure);
    return Promise.resolve(null);
  }
  return new Promise((resolve, reject) => {
    const end = (settle, value) => {
      clearInterval(poll);
      worker.terminate();
      settle(value);
    };
    const poll = setInterval(() => {
      if (!load.isCurrent()) end(resolve, null);
    }, OVERTAKEN_POLL_MS);
    worker.onmessage = ({ data }) => (data.failed ? end(reject, new Error(data.failed)) : end(resolve, data));
    worker.onerror = (event) => {
      event.preventDefault?.();
      end(reject, new Error(event.message || `the ${name} failed`));
    };
    worker.postMessage(message, transfer);
  });
}
