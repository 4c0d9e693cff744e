// Operations that other sections install, some of them only in later versions of the program (the
// read-aloud, reading sessions, the library, marks, search, analysis): the reader calls them by their
// global names when they are there and passes over them otherwise, so that each feature can arrive
// on its own.

export function hasFeature(name) {
  return typeof window[name] === 'function';
}

// Calls the named operation when it is installed and answers its result (undefined otherwise).
// Failures are the caller's.
export function callFeature(name, ...args) {
  return hasFeature(name) ? window[name](...args) : undefined;
}

// The same for steps whose failure must not stop the caller: a failure (also an asynchronous one)
// goes to the console.
export function tryFeature(name, ...args) {
  try {
    const result = callFeature(name, ...args);
    if (result && typeof result.then === 'function') result.then(undefined, (failure) => console.error(`${name} failed:`, failure));
    return result;
  } catch (failure) {
    console.error(`${name} failed:`, failure);
    return undefined;
  }
}
