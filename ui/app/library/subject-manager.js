// The subject manager: the user's subject list with the number of books carrying each, adding and
// removing subjects (a removed subject leaves every book), and the books without a subject.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { notify } from '../chrome/notifications.js';
import { libGetAll, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';
import { getSubjectList, saveSubjectList } from './subject-list.js';
import { addSubjectToBook, refreshFilterBar } from './subjects.js';
import { textElement, actionButton } from '../chrome/dialog-parts.js';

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
  const row = textElement('div', 'subjects-mgr-add');
  const field = textElement('input', 'subjects-mgr-input');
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
  row.append(field, actionButton('subjects-mgr-add-btn', 'Add', add));
  box.append(row);
  setTimeout(() => field.focus(), FOCUS_DELAY_MS);
}

async function fill(box, close) {
  const rebuild = () => fill(box, close);
  const records = await libGetAll().catch(() => []);
  const subjects = getSubjectList();
  box.replaceChildren();
  const header = textElement('div', 'subjects-mgr-header');
  header.append(textElement('span', 'subjects-mgr-heading', 'Manage subjects'), actionButton('subjects-mgr-close', '\u2715', close));
  box.append(header, textElement('p', 'subjects-mgr-explain', TEXTS.explain));
  addSection(box, rebuild);
  box.append(textElement('div', 'subjects-mgr-subheading', `Your subjects (${String(subjects.length)})`));
  if (!subjects.length) box.append(textElement('div', 'subjects-mgr-empty', TEXTS.none));
  const list = textElement('div', 'subjects-mgr-list');
  for (const name of subjects) {
    const count = records.filter((record) => subjectsOf(record).includes(name)).length;
    const entry = textElement('span', 'subject-mgr-chip');
    entry.append(textElement('span', 'subject-mgr-name', name));
    if (count) entry.append(textElement('span', 'subject-mgr-count', `\u00d7${String(count)}`));
    const remove = actionButton('chip-del', '\u2715', () => removeSubject(name, rebuild));
    remove.title = 'Remove subject';
    entry.append(remove);
    list.append(entry);
  }
  box.append(list);
  const untagged = records.filter((record) => subjectsOf(record).length === 0);
  if (untagged.length) {
    box.append(textElement('hr', 'subjects-mgr-divider'), textElement('div', 'subjects-mgr-subheading', `Untagged books (${String(untagged.length)})`));
    for (const record of untagged.slice(0, UNTAGGED_SHOWN)) {
      const row = textElement('div', 'subjects-mgr-untagged');
      row.append(textElement('span', 'subjects-mgr-untagged-title', record.title || record.name || ''), actionButton('subjects-mgr-tag', '+ tag', () => {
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
  const overlay = textElement('div', 'subject-manager-overlay');
  overlay.id = MODAL_ID;
  const box = textElement('div', 'subject-manager-box');
  overlay.append(box);
  const close = () => overlay.remove();
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  document.body.append(overlay);
  return fill(box, close);
}

Object.assign(window, { openSubjectManager });
