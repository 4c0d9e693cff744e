import { PICKER_EXTENSIONS } from '../../lib/library/book-types.js';
import { fileFromPath } from '../../src/bridge/file-intake.js';

// OrvelFiles: the native open dialog for one book file, read through the host. The library's storage
// section adds its own operations to this object.

const BOOK_FILTERS = [{ name: 'Books', extensions: PICKER_EXTENSIONS }];

// Without filters the dialog offers every book and bundle extension. Answers the chosen file as a
// File named by the path's last segment and carrying the path (as a dropped file does), or null
// when the dialog was closed without a choice. Rejects when the dialog or the read fails.
async function openPicker({ filters = BOOK_FILTERS } = {}) {
  const native = window.OrvelNative;
  if (!native) throw new Error('the open dialog is only available in the program\u2019s own window');
  const path = await native.openDialog({ multiple: false, directory: false, filters });
  if (!path) return null;
  return fileFromPath(native, path);
}

export const OrvelFiles = window.OrvelFiles ?? {};
OrvelFiles.openPicker = openPicker;
// The book file at `path`, read through the host as a dropped or chosen one is.
OrvelFiles.fromPath = (path) => fileFromPath(window.OrvelNative, path);

Object.assign(window, { OrvelFiles });
