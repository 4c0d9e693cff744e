// Bookmarks: naming and saving one for the current page, the open book's bookmark list in the notes
// tab, and removing one. The records of every book live in state.bookmarks.

import { bookmarksForBook, defaultBookmarkLabel, makeBookmarkRecord } from '../../lib/annotations/highlight-records.js';
import { currentEpubHref, getCurrentBookKey, newRecordId, recordBookKey } from './highlights.js';
import { confirmOnceSaved } from '../chrome/saving.js';
import { recordKey } from '../../lib/chrome/deletion-list.js';
import { noteDeleted } from '../chrome/deleted-here.js';
import { persist, state } from '../chrome/state-record.js';
import { drawLazily } from '../chrome/lazy-list.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Without an open book there is no page to mark: the key, the toolbar and the palette do nothing.
export function addBookmark() {
  if (!state.fileName) return;
  const defaultLabel = defaultBookmarkLabel(state.currentPage);
  window.showInlineInput('Name this bookmark:', defaultLabel, (label) => {
    state.bookmarks.push(makeBookmarkRecord({
      id: newRecordId(),
      bookKey: recordBookKey(),
      label,
      defaultLabel,
      page: state.currentPage,
      fileType: state.fileType,
      epubHref: currentEpubHref(),
      time: new Date(),
    }));
    const saving = persist('bookmarks');
    renderBookmarks();
    confirmOnceSaved(saving, 'Bookmark added', ['bookmarks']);
  });
}

export function deleteBookmark(id) {
  const number = Number(id);
  const removed = state.bookmarks.filter((record) => Number(record?.id) === number);
  state.bookmarks = state.bookmarks.filter((record) => Number(record?.id) !== number);
  noteDeleted('bookmarks', removed.map(recordKey));
  persist('bookmarks');
  renderBookmarks();
}

// Text pages are drawn directly, without the page-turn record of goToPage; an EPUB bookmark goes to
// its own location: its spine position when the document there is the one it names (a document may
// stand in the spine more than once), else its href.
function openBookmark(record) {
  const rendition = state.epubRendition;
  if (record.fileType === 'epub' && record.epubHref && rendition) {
    const index = Number(record.page) - 1;
    const atPage = state.epubBook?.spine?.spineItems?.[index];
    const target = atPage && atPage.href === record.epubHref.split('#')[0] ? index : record.epubHref;
    Promise.resolve()
      .then(() => rendition.display(target))
      .catch(() => window.goToPage(record.page));
    return;
  }
  if ((record.fileType === 'txt' || record.fileType === 'docx') && typeof window.renderTxtPage === 'function') {
    window.renderTxtPage(record.page);
    return;
  }
  window.goToPage(record.page);
}

function bookmarkIcon(className) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', `icon ${className}`);
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', '#ico-bookmark');
  svg.append(use);
  return svg;
}

function bookmarkRow(record) {
  const row = document.createElement('div');
  row.className = 'bm-item';
  row.dataset.id = String(record.id);

  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'bm-del';
  remove.textContent = '\u2715 Remove';
  remove.addEventListener('click', (event) => {
    event.stopPropagation();
    deleteBookmark(record.id);
  });

  const body = document.createElement('div');
  body.className = 'bm-body';
  const label = document.createElement('div');
  label.className = 'bm-label';
  label.textContent = String(record.label ?? '');
  const meta = document.createElement('div');
  meta.className = 'bm-meta';
  meta.textContent = `Page ${record.page}`;
  body.append(label, meta);

  row.append(remove, bookmarkIcon('bm-ico'), body);
  row.addEventListener('click', () => {
    try {
      openBookmark(record);
    } catch (failure) {
      console.error('opening the bookmark failed:', failure);
    }
  });
  return row;
}

// The open book's bookmarks, newest first, drawn as they are scrolled to; the title is hidden when
// there are none.
export function renderBookmarks() {
  const list = document.getElementById('bm-list');
  const title = document.getElementById('bm-section-title');
  if (!list) return;
  const records = bookmarksForBook(state.bookmarks, getCurrentBookKey());
  if (title) title.hidden = records.length === 0;
  const count = document.getElementById('bm-section-count');
  if (count) count.textContent = records.length ? String(records.length) : '';
  drawLazily(list, records.slice().reverse(), bookmarkRow);
}

Object.assign(window, { addBookmark, deleteBookmark, renderBookmarks });
