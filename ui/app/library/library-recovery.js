// The notice that the library's database was found damaged at start and what was read back from it.
// It stays until the user dismisses it; the stored books that could not be given a record are listed
// in it with the folder that keeps them.

import { recoveryNotice } from '../../lib/library/library-recovery.js';

const NOTICE_ID = 'library-recovery-notice';

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Built from elements with every value set as text: file names never become markup.
export function showLibraryRecovery(report) {
  const notice = recoveryNotice(report);
  if (!notice) return;
  document.getElementById(NOTICE_ID)?.remove();
  const box = element('div');
  box.id = NOTICE_ID;
  box.setAttribute('role', 'alert');
  box.append(element('div', 'library-recovery-message', notice.message));
  if (notice.folder) box.append(element('div', 'library-recovery-folder', `in ${notice.folder}`));
  if (notice.booksNotInLibrary.length > 0) {
    box.append(element('div', 'library-recovery-strays-title', `Books not in the library (kept in ${notice.booksFolder}):`));
    const list = element('ul', 'library-recovery-strays');
    for (const name of notice.booksNotInLibrary) list.append(element('li', '', name));
    box.append(list);
  }
  const dismiss = element('button', 'library-recovery-dismiss', 'Dismiss');
  dismiss.type = 'button';
  dismiss.addEventListener('click', () => box.remove());
  box.append(dismiss);
  document.body.append(box);
  console.warn('the library database was damaged:', report);
}
