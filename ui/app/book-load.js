// The book being loaded. Each accepted loadFile starts a new load; every asynchronous step of the
// loading (reading the bytes, the library look-ups, the content hash, the loader's own steps) asks
// its load whether it is still the current one before it touches the reader, so a second book opened
// while the first is still loading never gets the first one's text, hash, library id or pages.

let current = null;

// `requests` are what the caller asked of this one load (resume page, library id, repair).
export function beginLoad(file, type, requests) {
  const load = {
    file,
    type,
    ...requests,
    isCurrent: () => current === load,
  };
  current = load;
  return load;
}

// The load in progress or last finished; loaders take it when they start.
export function currentLoad() {
  return current;
}

// A book opened from the library continues at its stored page, 100 ms after its first page; the
// page was taken off the record when the load began, so no later book can inherit it.
const RESUME_DELAY_MS = 100;

export function resumeLoad(load) {
  const page = load.resumePage;
  load.resumePage = null;
  if (!(page > 1)) return;
  setTimeout(() => {
    if (load.isCurrent()) window.goToPage(page);
  }, RESUME_DELAY_MS);
}
