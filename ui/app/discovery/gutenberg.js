// The catalogue tab: popular books, topic pills, search, cards and downloads. Every text from an
// answer is set as plain text; covers come through the host as data addresses.
import {
  gbAuthorLine, gbCoverUrl, gbDownloadText, gbEpubUrl, gbFileName, gbPendingMeta, gbPopularUrl, gbReadingListItem, gbSearchUrl, gbTextUrl,
  gbTopicUrl, parseGbSubjects,
} from '../../lib/discovery/catalogue.js';
import { fetchCoverDataUrl } from '../../lib/discovery/download-checks.js';
import { textElement } from '../chrome/dialog-parts.js';
import { notify } from '../chrome/notifications.js';
import { discoverySetting } from './discovery-settings.js';
import { listingFetcher } from './listing-fetch.js';
import { downloadAndOpen, withFetchingButton } from './open-download.js';
import { buildHeartBtn } from './reading-list.js';

window._gbCurrentUrl = '';
const byId = (id) => document.getElementById(id);
const base = () => discoverySetting('orvel_gutendex_url');
// Each listing has a number; an older listing's late answer draws nothing.
let listing = 0;

function setStatus(first, second = '') {
  const status = byId('gb-status');
  if (!status) return;
  status.replaceChildren();
  if (!first) {
    status.hidden = true;
    return;
  }
  status.hidden = false;
  status.append(document.createTextNode(first));
  if (second) {
    const small = document.createElement('div');
    small.className = 'gb-status-note';
    small.textContent = second;
    status.append(small);
  }
}

function markPill(pill) {
  for (const node of document.querySelectorAll('#gutenberg-panel .gb-pill')) node.classList.remove('active');
  pill?.classList.add('active');
}

function placeholder(title) {
  return textElement('div', 'gb-cover-placeholder', title ? title.charAt(0).toUpperCase() : '📖');
}

function coverOf(book, title) {
  const address = gbCoverUrl(book);
  const holder = placeholder(title);
  if (!address) return holder;
  fetchCoverDataUrl(address, { fetch: (url, init) => window.fetch(url, init), serviceBase: base() }).then((data) => {
    if (!data) return;
    const img = textElement('img', 'gb-cover');
    img.alt = title;
    img.src = data;
    img.addEventListener('error', () => img.replaceWith(placeholder(title)));
    holder.replaceWith(img);
  });
  return holder;
}

export function buildGbCard(book) {
  const title = typeof book?.title === 'string' ? book.title : '';
  const card = textElement('div', 'gb-card');
  card.append(coverOf(book, title));
  const info = textElement('div', 'gb-info');
  const heading = textElement('div', 'gb-title', title || 'Untitled');
  heading.title = title;
  info.append(heading, textElement('div', 'gb-author', gbAuthorLine(book)));
  const chips = textElement('div', 'gb-subjects');
  for (const label of parseGbSubjects(book?.subjects).slice(0, 3)) chips.append(textElement('span', 'gb-subject-chip', label));
  info.append(chips);
  const actions = textElement('div', 'gb-actions');
  const epub = gbEpubUrl(book);
  const txt = gbTextUrl(book);
  if (epub) {
    const open = textElement('button', 'gb-btn primary', 'Open EPUB');
    open.title = 'Download and open in Orvel';
    open.addEventListener('click', () => gutenbergOpenBook(book, 'epub', epub, open));
    actions.append(open);
  }
  if (txt) {
    const open = textElement('button', 'gb-btn', 'Open TXT');
    open.title = 'Open plain text version';
    open.addEventListener('click', () => gutenbergOpenBook(book, 'txt', txt, open));
    actions.append(open);
  }
  if (!epub && !txt) actions.append(textElement('em', 'gb-no-format', 'No downloadable format'));
  const count = Number.isInteger(book?.download_count) ? book.download_count : 0;
  if (count) {
    const downloads = textElement('span', 'gb-downloads', `${gbDownloadText(count)} ↓`);
    downloads.title = `${count.toLocaleString()} downloads`;
    actions.append(downloads);
  }
  actions.append(buildHeartBtn(gbReadingListItem(book)));
  info.append(actions);
  card.append(info);
  return card;
}

function drawAnswer(answer) {
  const results = byId('gb-results');
  const pages = byId('gb-pagination');
  const books = Array.isArray(answer?.results) ? answer.results : [];
  if (!books.length) {
    results.append(textElement('div', 'gb-empty', 'No books found — try a different search'));
    return;
  }
  results.append(...books.map(buildGbCard));
  const count = Number.isInteger(answer.count) ? answer.count : books.length;
  pages.append(textElement('span', 'gb-page-info', `${count.toLocaleString()} books`));
  for (const [field, label, cls] of [['previous', '← Prev', 'gb-btn'], ['next', 'Next →', 'gb-btn primary']]) {
    if (typeof answer[field] !== 'string' || !answer[field]) continue;
    const step = textElement('button', cls, label);
    step.addEventListener('click', () => gutenbergLoad(answer[field]));
    pages.append(step);
  }
}

function clearListing() {
  byId('gb-results')?.replaceChildren();
  byId('gb-pagination')?.replaceChildren();
}

export function gutenbergRenderResults(answer, address) {
  window._gbCurrentUrl = address;
  clearListing();
  drawAnswer(answer);
}

const fetchCatalogue = listingFetcher();
const catalogueFailure = (status) => new Error(`Gutendex returned ${status}`);

export async function gutenbergLoad(address) {
  const mine = ++listing;
  window._gbCurrentUrl = address;
  clearListing();
  setStatus('Searching Gutenberg…');
  try {
    const answer = JSON.parse(await fetchCatalogue(address, { failure: catalogueFailure }));
    if (mine !== listing) return;
    setStatus('');
    drawAnswer(answer);
  } catch (failure) {
    if (mine !== listing) return;
    const message = String(failure?.message ?? failure);
    if (message.includes('Failed to fetch') || message.includes('NetworkError')) {
      setStatus('⚠ Could not reach Gutenberg — check internet connection.', 'Gutendex API requires network access.');
    } else {
      setStatus(`Error: ${message}`);
    }
  }
}

export function gutenbergPopular(pill) {
  markPill(pill ?? byId('gb-pill-popular'));
  return gutenbergLoad(gbPopularUrl(base()));
}

export function gutenbergBySubject(words, pill) {
  markPill(pill);
  return gutenbergLoad(gbTopicUrl(base(), words));
}

export async function gutenbergSearch() {
  const words = (byId('gb-search')?.value ?? '').trim();
  if (!words) return;
  const mine = ++listing;
  markPill(null);
  clearListing();
  setStatus(`Searching Gutenberg for "${words}"…`);
  const topic = gbTopicUrl(base(), words);
  try {
    const answer = JSON.parse(await fetchCatalogue(topic, { failure: catalogueFailure }));
    if (mine !== listing) return;
    if (Array.isArray(answer?.results) && answer.results.length) {
      setStatus('');
      gutenbergRenderResults(answer, topic);
      return;
    }
  } catch {
    // The word search follows, unless a newer listing has begun.
    if (mine !== listing) return;
  }
  if (mine === listing) await gutenbergLoad(gbSearchUrl(base(), words));
}

export function gutenbergOpenBook(book, format, address, button) {
  const title = typeof book?.title === 'string' ? book.title : '';
  const name = gbFileName(title, format);
  return withFetchingButton(button, async (signal) => {
    await downloadAndOpen({
      signal,
      address,
      format,
      name,
      type: format === 'epub' ? 'application/epub+zip' : 'text/plain',
      failureSuffix: ' from Gutenberg',
      pendingMeta: { ...gbPendingMeta(book), fileName: name },
    });
    if (signal.aborted) return;
    notify(`Opening "${title}"…`);
  }, (message) => notify(`Could not fetch book: ${message.slice(0, 60)}`));
}

byId('gb-search')?.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') gutenbergSearch();
});

Object.assign(window, {
  gutenbergSearch, gutenbergPopular, gutenbergBySubject, gutenbergLoad, gutenbergRenderResults, buildGbCard, gutenbergOpenBook, parseGbSubjects,
});
