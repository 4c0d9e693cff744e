// Runs asynchronous tasks one after another per key: a task starts once every earlier task of its key
// has settled, whether it succeeded or failed; tasks of other keys do not wait. Each call answers the
// outcome of its own task.
export function createKeyedQueue() {
  const tails = new Map();
  return function runExclusive(key, task) {
    const previous = tails.get(key) ?? Promise.resolve();
    const outcome = previous.then(() => task());
    const tail = outcome.then(() => {}, () => {});
    tails.set(key, tail);
    tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key);
    });
    return outcome;
  };
}
