// The page after its web process died: the window loads it again (marked in its address), and it
// reopens the book that was open, at its page, from where its bytes still are: the library's store,
// else the file it was read from. Where the book was is kept at every page shown.

import {
  RESUME_POINT_KEY, parseResumePoint, reopenPlan, restartReasonOf, resumePointOf,
} from '../../lib/chrome/resume-point.js';
import { callFeature, tryFeature } from './features.js';
import { notify } from './notifications.js';
import { state } from './state-record.js';

const TEXTS = {
  restarted: 'The reader restarted after a crash. Your annotations are safe.',
  openAgain: (title) => `"${title}" was open from a copy kept nowhere else: please open it again.`,
};

// The message to show once the reopened book is on screen (a new toast would hide it sooner).
let noticeForBook = null;

function keepResumePoint() {
  const point = resumePointOf({
    fileName: state.fileName,
    libId: state._libId,
    path: state.currentFile?._hostPath,
    page: state.currentPage,
    title: state.bookTitle,
  });
  try {
    if (point) window.sessionStorage.setItem(RESUME_POINT_KEY, JSON.stringify(point));
    else window.sessionStorage.removeItem(RESUME_POINT_KEY);
  } catch {
    // Without session storage a restart opens no book; the reader goes on.
  }
}

function storedPoint() {
  try {
    return parseResumePoint(window.sessionStorage.getItem(RESUME_POINT_KEY));
  } catch {
    return null;
  }
}

// The page's first use of session storage connects to it synchronously through the engine's network
// process, which may be busy taking in a large book just opened (a 50 MB one held the thread 300-370 ms
// there, before its page 1): the connection is made at start-up instead.
storedPoint();

async function libraryRecord(id) {
  if (!id) return null;
  try {
    return (await callFeature('libGet', id)) ?? null;
  } catch {
    return null;
  }
}

async function fileAt(path) {
  try {
    return await window.OrvelFiles.fromPath(path);
  } catch (failure) {
    console.warn('the book that was open could not be read again:', failure);
    return null;
  }
}

// Answers whether the book is on its way back.
async function reopen(point) {
  const record = await libraryRecord(point.libId);
  const plan = reopenPlan(point, record);
  if (plan === 'stored' || plan === 'library') {
    await window.openFromLibrary(record.id, { page: point.page });
    return true;
  }
  if (plan !== 'path') return false;
  const file = await fileAt(point.path);
  if (!file) return false;
  if (record) {
    // This run's copy of the library book's file: the library opens it as it opens any tab's.
    window._sessionFileCache?.set(record.id, { file });
    await window.openFromLibrary(record.id, { page: point.page });
  } else {
    state._resumePage = point.page;
    window.loadFile(file);
  }
  return true;
}

// Run once the start-up steps have settled (the tabs are read, the resumption card decided).
export async function reopenAfterRestart() {
  if (!restartReasonOf(window.location.search)) return;
  // A later load of this document is a start like any other.
  window.history.replaceState(window.history.state, '', window.location.pathname);
  const point = storedPoint();
  if (!point) {
    notify(TEXTS.restarted);
    return;
  }
  tryFeature('dismissResumption');
  noticeForBook = { fileName: point.fileName, text: TEXTS.restarted };
  if (!(await reopen(point))) {
    noticeForBook = null;
    notify(`${TEXTS.restarted} ${TEXTS.openAgain(point.title)}`);
  }
}

// Each of these leaves the reader at another page or book, or finds the open book's library id (which
// can come after its first page, by its content hash): where the reader is, is kept after each.
for (const name of ['updateProgress', 'rekeyOpenTab', 'emptyReader']) {
  const base = window[name];
  window[name] = (...args) => {
    const result = base(...args);
    keepResumePoint();
    return result;
  };
}

const baseUpdateStatus = window.updateStatus;
window.updateStatus = (...args) => {
  const result = baseUpdateStatus(...args);
  if (noticeForBook) {
    if (noticeForBook.fileName === state.fileName) notify(noticeForBook.text);
    noticeForBook = null;
  }
  return result;
};

Object.assign(window, { reopenAfterRestart });
