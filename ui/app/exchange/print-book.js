// Printing hands the open book to the system's PDF viewer: a PDF unchanged (the host's stored copy,
// else the bytes in memory), any other book as a typeset PDF of its text.

import { cleanFileName } from '../../lib/library/file-names.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { callFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { _buildTextPdfBytes } from './text-pdf.js';

const OPENED_TEXT = 'Opened in your PDF viewer — press ⌘P / Ctrl+P to print';

const native = () => window.OrvelNative;

async function printStoredCopy(title) {
  if (!state._libId) return false;
  try {
    const record = await callFeature('libGet', state._libId);
    if (!record?._diskStored) return false;
    await native().invoke('print_open_stored', { id: record.id, name: title });
    return true;
  } catch (failure) {
    console.warn('printing the stored copy failed; printing from memory:', failure);
    return false;
  }
}

async function printBytes(title, bytes) {
  await native().invoke('print_open', { name: title, bytes: bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes });
}

export async function printBook() {
  if (!state.fileName) return notify('Open a book first');
  const title = state.bookTitle || cleanFileName(state.fileName);
  try {
    if (state.fileType === 'pdf') {
      if (await printStoredCopy(title)) return notify(OPENED_TEXT);
      if (!(state.currentAB?.byteLength > 0)) return notify('Re-open the book once, then print');
      await printBytes(title, state.currentAB);
      return notify(OPENED_TEXT);
    }
    if (!state.fullText || !state.fullText.trim()) return notify('Nothing to print yet — let the book finish loading');
    notify('Preparing print…');
    await printBytes(title, await _buildTextPdfBytes(title, state.fullText));
    return notify(OPENED_TEXT);
  } catch (failure) {
    console.error('printing failed:', failure);
    return notify(`Print failed: ${sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, { printBook });
