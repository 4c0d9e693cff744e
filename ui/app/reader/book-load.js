// The book being loaded. Each accepted loadFile starts a new load; every asynchronous step of the
// loading (reading the bytes, the library look-ups, the content hash, the loader's own steps) asks
// its load whether it is still the current one before it touches the reader, so a second book opened
// while the first is still loading never gets the first one's text, hash, library id or pages.

import { tryFeature } from '../chrome/features.js';
import { hideLoading, notify, withdrawToast } from '../chrome/notifications.js';
import { resumeSessionAt } from '../chrome/reading-sessions.js';
import { emptyReader } from './reader-reset.js';
import { state } from '../chrome/state-record.js';

let current = null;
// The message of the last failed load, taken down when the next book starts loading: it speaks of
// the book before, not of the one coming.
let failureToast = null;

// `requests` are what the caller asked of this one load (resume page, library id, repair).
// `contentHash` settles once the book's content hash is known: the hash, or null when there is none
// (a read that failed, an empty file, a bundle, a digest that failed).
export function beginLoad(file, type, requests) {
  withdrawToast(failureToast);
  failureToast = null;
  let settleHash;
  const load = {
    file,
    type,
    ...requests,
    contentHash: new Promise((resolve) => {
      settleHash = resolve;
    }),
    settleHash: (hash) => settleHash(hash || null),
    // The library look-ups of this book (by id, by content hash), each added as it starts.
    lookups: [],
    isCurrent: () => current === load,
  };
  current = load;
  return load;
}

// The load in progress or last finished; loaders take it when they start. Null after a failed load.
export function currentLoad() {
  return current;
}

// The open book's content hash once it is known (null for none). Saving waits for it, so that a
// book is never filed under a record before it is known to be that record's book.
export function openBookContentHash() {
  return current ? current.contentHash : Promise.resolve(state._contentHash || null);
}

// The one way a load gives up: the reader is left empty (no title, no file name, the drop zone), the
// message is shown, and the load is over, so that none of its later steps (a library look-up, the
// content hash, a loader's next stage) touches the reader and the book is never offered for saving
// nor saved. A download's request to save its book without asking goes with it rather than passing
// to the next book opened. Answers false, doing nothing, for a load that is no longer current.
export function failLoad(load, message) {
  if (!load?.isCurrent()) return false;
  current = null;
  load.settleHash(null);
  state._autoSaveLocal = false;
  state._pendingGbMeta = null;
  emptyReader();
  hideLoading();
  failureToast = notify(message);
  return true;
}

// A new book is offered to the library once its look-ups have answered: a book the library already
// holds under another name, or found only by its content hash, is never offered again.
// A load asked not to be offered (the sample text) keeps its file for a save from the menu.
// `alsoAwait`: what else must end first (a text book's analysis, whose word count a save files).
export async function offerToLibrary(load, alsoAwait = []) {
  await Promise.allSettled([...load.lookups, ...alsoAwait]);
  if (!load.isCurrent() || !state._pendingLibrarySave) return;
  if (load.noSaveOffer) {
    state._lastPendingSave = state._pendingLibrarySave;
    state._pendingLibrarySave = null;
    return;
  }
  tryFeature('showSavePrompt');
}

// A book opened from the library continues at its stored page, 100 ms after its first page; the
// page was taken off the record when the load began, so no later book can inherit it. Its reading
// session begins at that page, and the jump is no page turn.
const RESUME_DELAY_MS = 100;

export function resumeLoad(load) {
  const page = load.resumePage;
  load.resumePage = null;
  if (!(page > 1)) return;
  setTimeout(() => {
    if (!load.isCurrent()) return;
    resumeSessionAt(page);
    window.goToPage(page, { asTurn: false });
  }, RESUME_DELAY_MS);
}

Object.assign(window, { openBookContentHash });
