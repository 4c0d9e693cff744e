// Switching one book between the host keeping its bytes ("local") and the record alone ("locate"),
// and the check over every record's storage with its repair of records marked stored without bytes.

import { diagnoseLibrary, fixQuestion } from '../../lib/library/storage-diagnosis.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { notify, showConfirm } from '../chrome/notifications.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { OrvelStorage, libGet, libGetAll, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';

const FIX_DELAY_MS = 500;
const TEXTS = {
  notInLibrary: 'Book not in library',
  confirmLocate: 'Remove the stored copy of this book? Only its record stays in the library, and you will need the original file to open it again.',
  located: 'File data removed \u2014 location saved',
  stored: 'File stored locally \u2713',
  openFirst: 'Open this book first, then switch to File storage',
  failed: (failure) => `Storage change failed: ${sanitizeErrMsg(failure)}`,
  cannotRead: (failure) => `Cannot read library: ${failure?.message ?? String(failure)}`,
  empty: 'Library is empty \u2014 no books saved yet',
  fixed: 'Fixed \u2014 books reset to location mode',
};

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

// The pressed button active, its partner (on the same card or row) and the app menu's pair marked.
function markButtons(mode, button) {
  const partnerClass = mode === 'local' ? '.lib-store-locate' : '.lib-store-local';
  button?.classList.add('active');
  button?.parentElement?.querySelector(partnerClass)?.classList.remove('active');
  document.getElementById('book-store-local')?.classList.toggle('active', mode === 'local');
  document.getElementById('book-store-locate')?.classList.toggle('active', mode === 'locate');
}

// The open book's bytes, only when the record is the open book: the same library id or content
// hash (a file name says nothing about the bytes).
function openBookBytesFor(record) {
  const isOpen = record.id === state._libId || (record.contentHash && record.contentHash === state._contentHash);
  if (!isOpen) return null;
  const bytes = state.currentAB?.byteLength > 0 ? state.currentAB : state._lastPendingSave?.bytes;
  return bytes?.byteLength > 0 ? bytes : null;
}

async function toLocate(record, button) {
  // The record changes first: a failed store then leaves the stored copy in place.
  await libPut({ ...record, _diskStored: false, needsReopen: true });
  await OrvelStorage.deleteFile(record);
  markButtons('locate', button);
  notify(TEXTS.located);
  await rerender();
}

async function toLocal(record, button) {
  const bytes = openBookBytesFor(record);
  if (!bytes) {
    notify(TEXTS.openFirst);
    return;
  }
  const changed = { ...record };
  await OrvelStorage.saveFile(changed, bytes, 'local');
  await libPut(changed);
  markButtons('local', button);
  notify(TEXTS.stored);
  await rerender();
}

export async function libChangeStorage(id, mode, button) {
  try {
    const record = await libGet(id || state._libId);
    if (!record) {
      notify(TEXTS.notInLibrary);
      return;
    }
    const stored = !record.needsReopen && record._diskStored === true;
    if (mode === 'locate' && stored) {
      // The stored copy may be the only one: ask first.
      showConfirm(TEXTS.confirmLocate, () => toLocate(record, button).catch(report).finally(refreshMenu),
        { confirmLabel: 'Remove copy', destructive: true });
      return;
    }
    if (mode === 'local' && record.needsReopen) await toLocal(record, button);
    else markButtons(stored ? 'local' : 'locate', button);
  } catch (failure) {
    report(failure);
  }
  refreshMenu();
}

function report(failure) {
  console.error('changing the storage failed:', failure);
  notify(TEXTS.failed(failure));
}

function refreshMenu() {
  tryFeature('updateStorageUI');
}

export async function diagLibrary() {
  let records;
  try {
    records = await libGetAll();
  } catch (failure) {
    notify(TEXTS.cannotRead(failure));
    return;
  }
  if (!records.length) {
    notify(TEXTS.empty);
    return;
  }
  const { lines, summary, broken } = diagnoseLibrary(records);
  console.log(['=== ORVEL LIBRARY DIAGNOSTIC ===', ...lines, summary].join('\n'));
  notify(summary);
  if (!broken.length) return;
  setTimeout(() => showConfirm(fixQuestion(broken.length), async () => {
    try {
      for (const record of broken) await libPut({ ...record, needsReopen: true });
      await rerender();
      notify(TEXTS.fixed);
    } catch (failure) {
      report(failure);
    }
  }, { confirmLabel: 'Fix now' }), FIX_DELAY_MS);
}

Object.assign(window, { libChangeStorage, diagLibrary });
