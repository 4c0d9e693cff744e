// User folders: creating, renaming (in place, in the records and the list), deleting, and filing a
// book under a folder by the move menu or a drop. A failed store is said once, and no success
// message follows it.

import { escHtml } from '../../lib/library/library-view.js';
import { menuPosition, renameInList, withFolder } from '../../lib/library/folders.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { notify, showConfirm } from '../chrome/notifications.js';
import { showInlineInput } from '../chrome/inline-input.js';
import { getFolderList, saveFolderList } from './folder-list.js';
import { libGet, libGetAll, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';

const MENU_CLOSE_DELAY_MS = 10;
const FOLDER_ICON = '<svg class="icon" aria-hidden="true"><use href="#ico-open"/></svg>';
const TEXTS = {
  prompt: 'New folder name:',
  created: (name) => `Folder "${name}" created \u2014 drag books into it or right-click a book`,
  renamed: (name) => `Renamed to "${name}"`,
  confirmDelete: (name) => `Delete folder "${name}"? Books will move to Uncategorised.`,
  deleted: (name) => `Folder "${name}" deleted`,
  moved: (name) => `Moved to "${name}"`,
  removed: 'Removed from folder',
  failed: (failure) => `Could not change the folder: ${sanitizeErrMsg(failure)}`,
};

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

// Runs a folder change; a failure is toasted and answers false.
async function guarded(change) {
  try {
    await change();
    return true;
  } catch (failure) {
    console.error('changing a folder failed:', failure);
    notify(TEXTS.failed(failure));
    return false;
  }
}

// Gives every record in folder `from` the folder `to` (null takes them out), one after the other.
async function refile(from, to) {
  for (const record of await libGetAll()) {
    if (record.folder === from) await libPut({ ...record, folder: to });
  }
}

export function libCreateFolder() {
  showInlineInput(TEXTS.prompt, 'My Folder', (name) => {
    if (!name) return;
    notify(TEXTS.created(name));
    saveFolderList(withFolder(getFolderList(), name));
    rerender();
  });
}

export async function doRenameFolder(oldName, newName) {
  const done = await guarded(() => refile(oldName, newName));
  if (done) saveFolderList(renameInList(getFolderList(), oldName, newName));
  await rerender();
  if (done) notify(TEXTS.renamed(newName));
}

// Replaces the section's name with a field; Enter or leaving it confirms once, Escape keeps the name.
export function libInlineRenameFolder(nameNode, oldName) {
  const field = document.createElement('input');
  field.type = 'text';
  field.className = 'lib-folder-rename-input';
  field.value = oldName;
  let settled = false;
  const finish = (confirmed) => {
    if (settled) return;
    settled = true;
    const name = confirmed ? field.value.trim() || oldName : oldName;
    nameNode.textContent = name;
    field.replaceWith(nameNode);
    if (confirmed && name !== oldName) doRenameFolder(oldName, name);
  };
  field.addEventListener('click', (event) => event.stopPropagation());
  field.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') finish(true);
    else if (event.key === 'Escape') finish(false);
  });
  field.addEventListener('blur', () => finish(true));
  nameNode.replaceWith(field);
  field.focus();
  field.select();
}

export function libDeleteFolder(name) {
  showConfirm(TEXTS.confirmDelete(name), async () => {
    const done = await guarded(() => refile(name, null));
    if (done) saveFolderList(getFolderList().filter((folder) => folder !== name));
    await rerender();
    if (done) notify(TEXTS.deleted(name));
  });
}

export async function libMoveBookToFolder(id, name) {
  const record = await libGet(id);
  if (!record) return;
  const folder = name || null;
  if (!await guarded(() => libPut({ ...record, folder }))) return;
  // Listed before the render, so that its section shows as a user folder at once.
  if (folder) saveFolderList(withFolder(getFolderList(), folder));
  await rerender();
  notify(folder ? TEXTS.moved(folder) : TEXTS.removed);
}

function menuItem(className, markup, action) {
  const item = document.createElement('div');
  item.className = className;
  item.innerHTML = markup;
  item.addEventListener('click', action);
  return item;
}

export function showMoveToFolderMenu(id, x, y) {
  document.querySelectorAll('.move-to-folder-menu').forEach((open) => open.remove());
  const menu = document.createElement('div');
  menu.className = 'move-to-folder-menu';
  const { left, top } = menuPosition(x, y, window.innerWidth, window.innerHeight);
  menu.style.left = `${String(left)}px`;
  menu.style.top = `${String(top)}px`;
  const close = () => menu.remove();
  const file = (name) => () => {
    close();
    libMoveBookToFolder(id, name);
  };
  menu.append(menuItem('move-folder-heading', 'Move to folder', () => {}));
  for (const name of getFolderList()) menu.append(menuItem('move-folder-item', `${FOLDER_ICON} ${escHtml(name)}`, file(name)));
  menu.append(menuItem('move-folder-divider', '', () => {}));
  menu.append(menuItem('move-folder-item move-folder-new', 'New folder\u2026', () => {
    close();
    showInlineInput(TEXTS.prompt, '', (name) => {
      if (name) libMoveBookToFolder(id, name);
    });
  }));
  menu.append(menuItem('move-folder-item move-folder-none', 'No folder', file(null)));
  document.body.append(menu);
  setTimeout(() => document.addEventListener('click', close, { once: true }), MENU_CLOSE_DELAY_MS);
}

Object.assign(window, {
  libCreateFolder, libInlineRenameFolder, doRenameFolder, libDeleteFolder, libMoveBookToFolder, showMoveToFolderMenu,
});
