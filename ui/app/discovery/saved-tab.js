// The Saved tab: the library's "want" books, then the hearted papers and catalogue books.
import { SOURCE_NAMES, newestFirst, savedItemAddress } from '../../lib/discovery/saved-list.js';
import { gbBookFromItem } from '../../lib/discovery/catalogue.js';
import { escHtml } from '../../lib/library/library-view.js';
import { libGet, libGetAll, libPut } from '../library/library-storage.js';
import { notify, showConfirm } from '../chrome/notifications.js';
import { getReadingList, toggleReadingListItem, updateReadlistCount, clearReadingList } from './reading-list.js';

const byId = (id) => document.getElementById(id);

function element(tag, className, markup) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (markup !== undefined) node.innerHTML = markup;
  return node;
}

function button(className, label, title, onClick) {
  const node = element('button', className);
  node.type = 'button';
  node.textContent = label;
  node.title = title;
  node.addEventListener('click', onClick);
  return node;
}

async function wantBooks() {
  try {
    return (await libGetAll()).filter((record) => record?.readStatus === 'want');
  } catch {
    return [];
  }
}

async function untag(id) {
  try {
    const record = await libGet(id);
    if (record) await libPut({ ...record, readStatus: null });
  } catch {
    // Left as it was.
  }
  await renderReadingList();
  updateReadlistCount();
}

function libraryCard(record) {
  const card = element('div', 'readlist-libcard');
  card.append(element('div', 'readlist-libcard-title', escHtml(record.title || record.name || 'Untitled')));
  const subjects = Array.isArray(record.subjects) && record.subjects.length ? ` · ${record.subjects.slice(0, 2).join(', ')}` : '';
  card.append(element('div', 'readlist-libcard-meta', escHtml(`${String(record.fileType || 'pdf').toUpperCase()}${subjects}`)));
  card.append(button('readlist-untag', '×', "Remove 'To read' tag", () => untag(record.id)));
  card.append(button('readlist-open', 'Open', 'Open book', () => window.openFromLibrary(record.id)));
  return card;
}

export function openSavedItem(item, openButton) {
  const address = savedItemAddress(item);
  if (!address) {
    notify('No URL stored for this item');
    return;
  }
  if (item.source === 'arxiv' || item.source === 'openalex') {
    if (item.pdfUrl) window.researchOpenPDF(item.pdfUrl, item.title || 'paper', openButton);
    else window.OrvelNative?.openUrl(item.absUrl || address);
    return;
  }
  if (item.source === 'gutenberg') {
    const book = gbBookFromItem(item);
    if (item.epubUrl) window.gutenbergOpenBook(book, 'epub', item.epubUrl, openButton);
    else window.gutenbergOpenBook(book, 'txt', item.url, openButton);
    return;
  }
  window.OrvelNative?.openUrl(address);
}

function savedCard(item) {
  const card = element('div', 'readlist-savedcard');
  card.append(element('div', 'readlist-savedcard-title', escHtml(item.title || 'Untitled')));
  const authors = Array.isArray(item.authors) && item.authors.length ? ` · ${item.authors.slice(0, 3).join(', ')}` : '';
  const year = item.year ? ` (${item.year})` : '';
  const source = SOURCE_NAMES[item.source] ?? String(item.source ?? '');
  card.append(element('div', 'readlist-savedcard-meta', `<span class="readlist-savedcard-src">${escHtml(source)}</span>${escHtml(authors + year)}`));
  const open = button('readlist-open', 'Open', 'Open in Orvel', () => openSavedItem(item, open));
  card.append(open);
  card.append(button('readlist-remove', '♥ Remove', 'Remove from saved', () => toggleReadingListItem(item)));
  return card;
}

export async function renderReadingList() {
  const body = byId('readlist-panel-body');
  if (!body) return;
  const want = await wantBooks();
  const saved = newestFirst(getReadingList());
  body.replaceChildren();
  if (want.length) {
    body.append(element('div', 'readlist-section-hdr', '📌 In your library'));
    const grid = element('div', 'readlist-grid');
    grid.append(...want.map(libraryCard));
    body.append(grid);
  }
  if (saved.length) {
    const header = element('div', 'readlist-section-hdr', '♡ Saved from Gutenberg &amp; Research');
    if (want.length) header.style.marginTop = '20px';
    const grid = element('div', 'readlist-grid');
    grid.append(...saved.map(savedCard));
    body.append(header, grid);
  }
  if (!want.length && !saved.length) {
    body.append(element('div', 'readlist-empty', 'Nothing saved yet. Tag library books <b>📌 To read</b> or hit <b>♡</b> on Gutenberg / Research cards.'));
  }
}

export function confirmClearReadingList() {
  showConfirm('Clear all saved items?', clearReadingList);
}

Object.assign(window, { renderReadingList, confirmClearReadingList, openSavedItem });
