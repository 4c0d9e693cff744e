// Subject tags: the chips on library cards, the filter bar that keeps the books of one subject,
// adding a subject to a book, and the recommendations read from the book's cached text.

import { MAX_BOOK_SUBJECTS, SNIPPET_LENGTH, SUBJECT_KEYWORDS, SUBJECT_TAXONOMY, recommendSubjects } from '../../lib/library/subjects.js';
import { notify } from '../chrome/notifications.js';
import { tryFeature } from '../chrome/features.js';
import { getCachedText } from './cached-texts.js';
import { libGet, libPut } from './library-storage.js';
import { renderLibrary } from './library-view.js';
import { getSubjectList, saveSubjectList } from './subject-list.js';

const TEXTS = {
  full: 'Maximum 5 subject tags per book',
  added: (name) => `Subject "${name}" added`,
};

window._activeSubjectFilter = null;
window._subjectFilterVisible = false;

const byId = (id) => document.getElementById(id);

function rerender() {
  return renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

export async function recommendSubjectsForBook(record) {
  let snippet = '';
  try {
    snippet = (await getCachedText(record.id))?.slice(0, SNIPPET_LENGTH) ?? '';
  } catch {
    // No cached text: the title alone.
  }
  return recommendSubjects(record.title || record.name || '', snippet);
}

function showBar() {
  const bar = byId('lib-filter-bar');
  bar?.classList.toggle('visible', window._subjectFilterVisible);
  byId('lib-btn-subjects')?.classList.toggle('active', window._subjectFilterVisible);
}

function chip(className, text, action) {
  const node = document.createElement('button');
  node.type = 'button';
  node.className = className;
  node.textContent = text;
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
  return node;
}

export function renderFilterBar() {
  const bar = byId('lib-filter-bar');
  if (!bar) return;
  const active = window._activeSubjectFilter;
  const all = chip(`lib-filter-chip${active === null ? ' active' : ''}`, 'All books', () => {
    window._activeSubjectFilter = null;
    renderFilterBar();
    rerender();
  });
  const subjects = getSubjectList().map((name) => chip(`lib-filter-chip${name === active ? ' active' : ''}`, name, () => setSubjectFilter(name)));
  const manage = chip('lib-filter-manage', '\u2699 Manage', () => tryFeature('openSubjectManager'));
  bar.replaceChildren(all, ...subjects, manage);
}

export function toggleSubjectFilter() {
  window._subjectFilterVisible = !window._subjectFilterVisible;
  showBar();
  if (window._subjectFilterVisible) renderFilterBar();
}

export function setSubjectFilter(subject) {
  window._activeSubjectFilter = window._activeSubjectFilter === subject ? null : subject;
  window._subjectFilterVisible = true;
  showBar();
  renderFilterBar();
  return rerender();
}

export function refreshFilterBar() {
  if (window._subjectFilterVisible) renderFilterBar();
}

// A card's or row's chips: each filters by its subject; "+" adds one while there is room.
export function buildSubjectChips(record) {
  const box = document.createElement('span');
  box.className = 'lib-subject-chips';
  const subjects = Array.isArray(record.subjects) ? record.subjects : [];
  for (const name of subjects) box.append(chip('lib-subject-chip', name, () => setSubjectFilter(name)));
  if (subjects.length < MAX_BOOK_SUBJECTS) {
    const add = chip('lib-subject-add', '+', () => addSubjectToBook(record.id));
    add.title = 'Add a subject';
    box.append(add);
  }
  return box;
}

export async function addSubjectToBook(id) {
  const record = await libGet(id);
  if (!record) return;
  const have = Array.isArray(record.subjects) ? record.subjects : [];
  if (have.length >= MAX_BOOK_SUBJECTS) {
    notify(TEXTS.full);
    return;
  }
  tryFeature('showSubjectPicker', record, async (name) => {
    const current = await libGet(id);
    if (!current) return;
    const subjects = Array.isArray(current.subjects) ? current.subjects : [];
    if (subjects.includes(name) || subjects.length >= MAX_BOOK_SUBJECTS) return;
    await libPut({ ...current, subjects: [...subjects, name] });
    saveSubjectList([...getSubjectList(), name]);
    await rerender();
    refreshFilterBar();
    notify(TEXTS.added(name));
  });
}

Object.assign(window, {
  SUBJECT_TAXONOMY, SUBJECT_KEYWORDS, recommendSubjectsForBook, toggleSubjectFilter, setSubjectFilter, renderFilterBar,
  buildSubjectChips, addSubjectToBook,
});
