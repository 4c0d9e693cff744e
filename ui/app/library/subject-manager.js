// The subject manager: the user's subject list with the number of books carrying each, adding and
// removing subjects (a removed subject leaves every book), and the books without a subject.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { notify } from '../chrome/notifications.js';
import { libGetAll, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';
import { getSubjectList, saveSubjectList } from './subject-list.js';
import { addSubjectToBook, refreshFilterBar } from './subjects.js';

const MODAL_ID = 'subject-manager-modal';
const FOCUS_DELAY_MS = 50;
const UNTAGGED_SHOWN = 8;
const TEXTS = {
  explain: 'Add up to 5 subject tags per book. Tags appear on library cards and can be used to filter your library. Separate from folders \u2014 a book can have both.',
  exists: 'Already exists',
  none: 'No subjects yet \u2014 add one above.',
  failed: (failure) => `Could not remove the subject: ${sanitizeErrMsg(failure)}`,
};

const subjectsOf = (record) => (Array.isArray(record.subjects) ? record.subjects : []);

function node(tag, className, text) {
  const made = document.createElement(tag);
  made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function button(className, text, action) {
  const made = node('button', className, text);
  made.type = 'button';
  made.addEventListener('click', action);
  return made;
}

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

async function removeSubject(name, rebuild) {
  try {
    saveSubjectList(getSubjectList().filter((subject) => subject !== name));
    for (const record of await libGetAll()) {
      if (subjectsOf(record).includes(name)) await libPut({ ...record, subjects: subjectsOf(record).filter((subject) => subject !== name) });
    }
    if (window._activeSubjectFilter === name) window._activeSubjectFilter = null;
  } catch (failure) {
    console.error('removing a subject failed:', failure);
    notify(TEXTS.failed(failure));
  }
  await rebuild();
  await rerender();
  refreshFilterBar();
}

function addSection(box, rebuild) {
  const row = node('div', 'subjects-mgr-add');
  const field = node('input', 'subjects-mgr-input');
  field.type = 'text';
  field.placeholder = 'New subject (e.g. AI, Philosophy, Fiction)';
  const add = () => {
    const name = field.value.trim();
    if (!name) return;
    if (getSubjectList().includes(name)) {
      notify(TEXTS.exists);
      return;
    }
    saveSubjectList([...getSubjectList(), name]);
    refreshFilterBar();
    rebuild();
  };
  field.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') add();
  });
  row.append(field, button('subjects-mgr-add-btn', 'Add', add));
  box.append(row);
  setTimeout(() => field.focus(), FOCUS_DELAY_MS);
}

async function fill(box, close) {
  const rebuild = () => fill(box, close);
  const records = await libGetAll().catch(() => []);
  const subjects = getSubjectList();
  box.replaceChildren();
  const header = node('div', 'subjects-mgr-header');
  header.append(node('span', 'subjects-mgr-heading', 'Manage subjects'), button('subjects-mgr-close', '\u2715', close));
  box.append(header, node('p', 'subjects-mgr-explain', TEXTS.explain));
  addSection(box, rebuild);
  box.append(node('div', 'subjects-mgr-subheading', `Your subjects (${String(subjects.length)})`));
  if (!subjects.length) box.append(node('div', 'subjects-mgr-empty', TEXTS.none));
  const list = node('div', 'subjects-mgr-list');
  for (const name of subjects) {
    const count = records.filter((record) => subjectsOf(record).includes(name)).length;
    const entry = node('span', 'subject-mgr-chip');
    entry.append(node('span', 'subject-mgr-name', name));
    if (count) entry.append(node('span', 'subject-mgr-count', `\u00d7${String(count)}`));
    const remove = button('chip-del', '\u2715', () => removeSubject(name, rebuild));
    remove.title = 'Remove subject';
    entry.append(remove);
    list.append(entry);
  }
  box.append(list);
  const untagged = records.filter((record) => subjectsOf(record).length === 0);
  if (untagged.length) {
    box.append(node('hr', 'subjects-mgr-divider'), node('div', 'subjects-mgr-subheading', `Untagged books (${String(untagged.length)})`));
    for (const record of untagged.slice(0, UNTAGGED_SHOWN)) {
      const row = node('div', 'subjects-mgr-untagged');
      row.append(node('span', 'subjects-mgr-untagged-title', record.title || record.name || ''), button('subjects-mgr-tag', '+ tag', () => {
        close();
        addSubjectToBook(record.id);
      }));
      box.append(row);
    }
  }
}

export function openSubjectManager() {
  const open = document.getElementById(MODAL_ID);
  if (open) {
    open.remove();
    return undefined;
  }
  const overlay = node('div', 'subject-manager-overlay');
  overlay.id = MODAL_ID;
  const box = node('div', 'subject-manager-box');
  overlay.append(box);
  const close = () => overlay.remove();
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  document.body.append(overlay);
  return fill(box, close);
}

Object.assign(window, { openSubjectManager });
