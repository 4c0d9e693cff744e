// Hands a checked download to the reader: the library modal closes, the book is stored without a
// prompt, and catalogue metadata (when given) waits for that book's record. Nothing is set unless the
// bytes passed their checks, and a failed open clears both (failLoad).
import { fetchBook } from '../../lib/discovery/download-checks.js';
import { bookFile } from '../../lib/reader/book-file.js';
import { closeLibrary } from '../library/library-view.js';
import { loadFile } from '../reader/intake.js';
import { state } from '../chrome/state-record.js';

export async function downloadAndOpen({ address, format, name, type, failureSuffix = '', pendingMeta = null }) {
  const bytes = await fetchBook(address, format, { fetch: (url) => window.fetch(url), failureSuffix });
  const file = bookFile(bytes, name, { type });
  state._pendingGbMeta = pendingMeta;
  closeLibrary();
  state._autoSaveLocal = true;
  loadFile(file);
}

// Runs a download from a button: "Fetching…" while it lasts, the old label back on failure.
export async function withFetchingButton(button, step, onFailure) {
  const label = button?.textContent;
  if (button) {
    button.disabled = true;
    button.textContent = 'Fetching…';
  }
  try {
    await step();
  } catch (failure) {
    if (button) {
      button.disabled = false;
      button.textContent = label;
    }
    onFailure(String(failure?.message ?? failure));
  }
}
