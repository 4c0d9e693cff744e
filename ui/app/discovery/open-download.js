// Hands a checked download to the reader: the library modal closes, the book is stored without a
// prompt, and catalogue metadata (when given) waits for that book's record. Nothing is set unless the
// bytes passed their checks, and a failed open clears both (failLoad).
import { fetchBook } from '../../lib/discovery/download-checks.js';
import { bookFile } from '../../lib/reader/book-file.js';
import { closeLibrary } from '../library/library-view.js';
import { loadFile } from '../reader/intake.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';

// `signal` cancels the download; nothing is set then.
export async function downloadAndOpen({ address, format, name, type, failureSuffix = '', pendingMeta = null, signal = undefined }) {
  const bytes = await fetchBook(address, format, { fetch: (url, init) => window.fetch(url, init), failureSuffix, signal });
  if (signal?.aborted) return;
  const file = bookFile(bytes, name, { type });
  state._pendingGbMeta = pendingMeta;
  closeLibrary();
  state._autoSaveLocal = true;
  loadFile(file);
}

// The downloads running from their buttons, by button.
const running = new WeakMap();

function showLabel(button, label, tip) {
  if (!button) return;
  button.textContent = label;
  if (tip === null) button.removeAttribute('title');
  else button.title = tip;
}

// Runs a download from a button: "Fetching…" while it lasts, the old label back on failure. A click
// on "Fetching…" (the same button, which calls this again) cancels the download: a slow or endless
// answer never holds the button. `step` is given the signal that cancels.
export async function withFetchingButton(button, step, onFailure) {
  const ongoing = button ? running.get(button) : null;
  if (ongoing) {
    ongoing.abort();
    return;
  }
  const controller = new AbortController();
  const label = button?.textContent;
  const tip = button?.getAttribute('title') ?? null;
  if (button) running.set(button, controller);
  showLabel(button, 'Fetching…', 'Click to cancel');
  try {
    await step(controller.signal);
    if (controller.signal.aborted) throw controller.signal.reason;
    // The reader takes over; the button stays as it is until the listing is drawn again.
    if (button) button.disabled = true;
  } catch (failure) {
    showLabel(button, label, tip);
    if (controller.signal.aborted) notify('Download cancelled');
    else onFailure(String(failure?.message ?? failure));
  } finally {
    if (button) running.delete(button);
  }
}
