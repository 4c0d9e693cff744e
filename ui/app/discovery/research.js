// The research tab: preprints and open-access works, browsed by category or searched, 20 a page.
import {
  ARXIV_CATEGORIES, OPENALEX_TOPICS, PAGE_SIZE, arxivQueryUrl, cleanAbstract, fetchWithBackoff, networkErrMsg, oaBadge, openAlexWorksUrl,
  paperFileName, parseArxivFeed, parseOpenAlexAnswer, researchMetaLine, researchPaging, researchPageAddress, researchPdfAddress,
  researchReadingListItem, topicChip, waitingText,
} from '../../lib/discovery/research.js';
import { textElement } from '../chrome/dialog-parts.js';
import { notify } from '../chrome/notifications.js';
import { discoverySetting } from './discovery-settings.js';
import { listingFetcher } from './listing-fetch.js';
import { downloadAndOpen, withFetchingButton } from './open-download.js';
import { buildHeartBtn } from './reading-list.js';

window._researchSource = 'arxiv';
window._researchCategory = 'recent';
const byId = (id) => document.getElementById(id);
let listing = 0;

function setStatus(text) {
  const status = byId('research-status');
  if (!status) return;
  status.textContent = text;
  status.hidden = !text;
}

function clearListing() {
  byId('research-results')?.replaceChildren();
  byId('research-pagination')?.replaceChildren();
}

function markPill(pill) {
  for (const el of document.querySelectorAll('#research-pills .gb-pill')) el.classList.remove('active');
  pill?.classList.add('active');
}

export function buildResearchCard(entry) {
  const card = textElement('div', 'research-card');
  card.append(textElement('div', 'research-title', entry.title));
  card.append(textElement('div', 'research-meta', researchMetaLine(entry)));
  const abstract = cleanAbstract(entry.summary || entry.abstract);
  if (abstract) card.append(textElement('div', 'research-abstract', abstract));
  const footer = textElement('div', 'research-footer');
  const badge = oaBadge(entry);
  footer.append(textElement('span', `research-oa-badge ${badge.cls}`, badge.text));
  for (const topic of entry.topics ?? []) footer.append(textElement('span', 'gb-subject-chip', topicChip(topic)));
  if (entry.cited) footer.append(textElement('span', 'research-cite', `${entry.cited.toLocaleString()} citations`));
  const pdf = researchPdfAddress(entry);
  const page = researchPageAddress(entry);
  if (pdf) {
    const open = textElement('button', 'gb-btn primary', 'Open PDF');
    open.addEventListener('click', () => researchOpenPDF(pdf, entry.title, open));
    footer.append(open);
  }
  if (page) {
    const view = textElement('button', 'gb-btn', entry.source === 'arxiv' ? 'arXiv page' : 'View paper');
    view.addEventListener('click', () => window.OrvelNative?.openUrl(page));
    footer.append(view);
  }
  if (!pdf && !page) footer.append(textElement('em', 'research-no-pdf', 'No direct PDF available'));
  footer.append(buildHeartBtn(researchReadingListItem(entry)));
  card.append(footer);
  return card;
}

export function buildResearchPagination(total, first, size, load) {
  const bar = byId('research-pagination');
  const paging = researchPaging(total, first, size);
  bar.append(textElement('span', 'gb-page-info', paging.info));
  for (const [at, label, cls] of [[paging.prev, '← Prev', 'gb-btn'], [paging.next, 'Next →', 'gb-btn primary']]) {
    if (at === null) continue;
    const step = textElement('button', cls, label);
    step.addEventListener('click', () => {
      clearListing();
      load(at);
    });
    bar.append(step);
  }
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function drawEntries(entries, total, first, emptyText, load) {
  setStatus('');
  if (!entries.length) {
    setStatus(emptyText);
    return;
  }
  byId('research-results').append(...entries.map(buildResearchCard));
  buildResearchPagination(total, first, PAGE_SIZE, load);
}

// Both services list into the one tab: a listing from either replaces the other's.
const fetchPapers = listingFetcher();

export async function loadArxiv(search, category, start = 0) {
  const mine = ++listing;
  setStatus('Searching arXiv…');
  clearListing();
  try {
    const address = arxivQueryUrl(discoverySetting('orvel_arxiv_api_url'), { search, category, start });
    const feed = await fetchPapers(address, {
      fetch: (url, init) => fetchWithBackoff(url, {
        fetch: (next) => window.fetch(next, init),
        wait,
        onWait: (ms) => { if (mine === listing) setStatus(waitingText(ms)); },
      }),
      failure: (status) => new Error(status === 429 ? 'arXiv is rate-limiting requests. Wait ~30s and try again.' : `arXiv returned ${status}`),
    });
    const doc = new DOMParser().parseFromString(feed, 'application/xml');
    if (mine !== listing) return;
    const { entries, total } = parseArxivFeed(doc, discoverySetting('orvel_arxiv_site_url'));
    drawEntries(entries, total, start, 'No results — try a different search term', (at) => loadArxiv(search, category, at));
  } catch (failure) {
    if (mine === listing) setStatus(networkErrMsg(failure, 'arXiv'));
  }
}

export async function loadOpenAlex(search, category, page = 1) {
  const mine = ++listing;
  setStatus('Searching OpenAlex…');
  clearListing();
  try {
    const address = openAlexWorksUrl(discoverySetting('orvel_openalex_api_url'), { search, category, page, mailto: discoverySetting('orvel_contact_email') });
    const answer = JSON.parse(await fetchPapers(address, { failure: (status) => new Error(`OpenAlex returned ${status}`) }));
    if (mine !== listing) return;
    const { entries, total } = parseOpenAlexAnswer(answer, {
      site: discoverySetting('orvel_openalex_site_url'), doiResolver: discoverySetting('orvel_doi_resolver_url'),
    });
    drawEntries(entries, total, (page - 1) * PAGE_SIZE, 'No open access results — try different terms',
      (at) => loadOpenAlex(search, category, Math.floor(at / PAGE_SIZE) + 1));
  } catch (failure) {
    if (mine === listing) setStatus(networkErrMsg(failure, 'OpenAlex'));
  }
}

function loadCurrent(search) {
  const category = search ? '' : window._researchCategory;
  return window._researchSource === 'openalex' ? loadOpenAlex(search, category, 1) : loadArxiv(search, category, 0);
}

export function researchBrowse(category, pill) {
  window._researchCategory = category;
  const box = byId('research-search');
  if (box) box.value = '';
  markPill(pill);
  return loadCurrent('');
}

export function researchSearch() {
  const words = (byId('research-search')?.value ?? '').trim();
  if (!words) return undefined;
  window._researchCategory = '';
  markPill(null);
  return loadCurrent(words);
}

export function setResearchSource(source, button) {
  window._researchSource = source === 'openalex' ? 'openalex' : 'arxiv';
  for (const id of ['rsrc-arxiv', 'rsrc-openalex']) byId(id)?.classList.remove('active');
  (button ?? byId(`rsrc-${window._researchSource}`))?.classList.add('active');
  const marked = document.querySelector('#research-pills .gb-pill.active');
  if (!marked || !window._researchCategory) return researchBrowse('recent', byId('rp-recent'));
  return researchBrowse(window._researchCategory, marked);
}

export function researchOpenPDF(address, title, button) {
  const shown = String(title || '');
  return withFetchingButton(button, async (signal) => {
    await downloadAndOpen({ address, format: 'pdf', name: paperFileName(title), type: 'application/pdf', signal });
    if (signal.aborted) return;
    notify(`Opening "${shown.slice(0, 40)}…"`);
  }, (message) => notify(`Could not fetch PDF: ${message.slice(0, 60)}`));
}

byId('research-search')?.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') researchSearch();
});

Object.assign(window, {
  ARXIV_CATEGORIES, OPENALEX_TOPICS, setResearchSource, researchBrowse, researchSearch, loadArxiv, loadOpenAlex, buildResearchCard,
  buildResearchPagination, researchOpenPDF, networkErrMsg, fetchWithBackoff,
});
