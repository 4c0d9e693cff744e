// Research papers from the preprint server's Atom API and the works index: listing addresses, answer
// parsing, card texts and the paging figures. Answers are untrusted and read field by field.

export const PAGE_SIZE = 20;
export const LISTING_CAP = 10_000;

export const ARXIV_CATEGORIES = [
  { key: 'recent', label: 'Recent', code: null },
  { key: 'cs', label: 'Computer Science', code: 'cs' },
  { key: 'math', label: 'Mathematics', code: 'math' },
  { key: 'physics', label: 'Physics', code: 'physics' },
  { key: 'econ', label: 'Economics', code: 'econ' },
  { key: 'q-bio', label: 'Biology', code: 'q-bio' },
  { key: 'stat', label: 'Statistics', code: 'stat' },
  { key: 'eess', label: 'Engineering', code: 'eess' },
];

export const OPENALEX_TOPICS = {
  recent: 'sort=publication_date:desc',
  cs: 'search=computer science artificial intelligence',
  math: 'search=mathematics algebra geometry',
  physics: 'search=physics quantum mechanics',
  econ: 'search=economics macroeconomics finance',
  'q-bio': 'search=biology genetics neuroscience',
  stat: 'search=statistics machine learning data',
  eess: 'search=electrical engineering signal processing',
};

const text = (value) => (typeof value === 'string' ? value : '');
const trimBase = (base) => String(base).replace(/\/+$/, '');
const formQuery = (pairs) => new URLSearchParams(pairs.map(([key, value]) => [key, String(value)])).toString();

export function arxivSearchExpression(search, category) {
  if (search) return `all:${search}`;
  if (!category || category === 'recent') return 'all';
  const entry = ARXIV_CATEGORIES.find((c) => c.key === category);
  return `cat:${entry?.code ?? category}.*`;
}

export function arxivQueryUrl(base, { search = '', category = '', start = 0 }) {
  return `${trimBase(base)}/api/query?${formQuery([
    ['search_query', arxivSearchExpression(search, category)],
    ['start', start],
    ['max_results', PAGE_SIZE],
    ['sortBy', search ? 'relevance' : 'submittedDate'],
    ['sortOrder', 'descending'],
  ])}`;
}

export function openAlexWorksUrl(base, { search = '', category = '', page = 1, mailto = '' }) {
  const pairs = [['filter', 'is_oa:true'], ['per_page', PAGE_SIZE], ['page', page], ['mailto', mailto]];
  if (search) {
    pairs.push(['search', search], ['sort', 'relevance_score:desc']);
  } else {
    const topic = OPENALEX_TOPICS[category];
    if (typeof topic === 'string' && topic.startsWith('search=')) pairs.push(['search', topic.slice('search='.length)]);
    pairs.push(['sort', 'publication_date:desc']);
  }
  return `${trimBase(base)}/works?${formQuery(pairs)}`;
}

// The wait before retry `attempt` (0 for the first) of a rate-limited request, in ms.
export function backoffDelay(retryAfter, attempt, random = Math.random) {
  const seconds = /^\s*(\d+)/.exec(retryAfter ?? '');
  if (seconds && Number(seconds[1]) > 0) return Math.min(Number(seconds[1]), 10) * 1000;
  return Math.round(800 * 2 ** attempt + random() * 400);
}

export const MAX_RETRIES = 2;

// Fetches, retrying an HTTP 429 at most twice; `wait(ms)` and `onWait(ms)` are the caller's clock and status.
export async function fetchWithBackoff(address, { fetch, wait, onWait = () => {}, random = Math.random }) {
  for (let attempt = 0; ; attempt += 1) {
    const response = await fetch(address);
    if (response.status !== 429 || attempt >= MAX_RETRIES) return response;
    const delay = backoffDelay(response.headers.get('retry-after'), attempt, random);
    onWait(delay);
    await wait(delay);
  }
}

export const waitingText = (ms) => `arXiv rate-limited — retrying in ${Math.ceil(ms / 1000)}s…`;

export function networkErrMsg(failure, service) {
  const message = text(failure?.message) || String(failure ?? '');
  if (message.includes('Failed to fetch') || message.includes('NetworkError')) return `Could not reach ${service} — check internet connection`;
  return `${service} error: ${message.slice(0, 80)}`;
}

const ATOM = 'http://www.w3.org/2005/Atom';
const ARXIV = 'http://arxiv.org/schemas/atom';
const OPENSEARCH = 'http://a9.com/-/spec/opensearch/1.1/';

const childText = (node, name) => node.getElementsByTagNameNS(ATOM, name)[0]?.textContent ?? '';

// An entry id of either scheme, with the site's abstract-page prefix removed.
function preprintId(idText, site) {
  const host = trimBase(site).replace(/^https?:\/\//i, '');
  const prefix = new RegExp(`^https?://${host.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/abs/`, 'i');
  return idText.trim().replace(prefix, '');
}

// The server reports a failed query as an entry whose id is on its /api/errors path.
const isErrorEntry = (idText) => /\/api\/errors(?:[#/?]|$)/.test(idText.trim());

// Reads an Atom answer parsed into a document: its entries and total.
export function parseArxivFeed(doc, site) {
  const base = trimBase(site);
  const entries = [];
  for (const entry of Array.from(doc.getElementsByTagNameNS(ATOM, 'entry'))) {
    const idText = childText(entry, 'id');
    const title = childText(entry, 'title').trim();
    if (!title || isErrorEntry(idText)) continue;
    const id = preprintId(idText, base);
    const links = Array.from(entry.getElementsByTagNameNS(ATOM, 'link'));
    const pdf = links.find((link) => link.getAttribute('title') === 'pdf')?.getAttribute('href');
    const primary = entry.getElementsByTagNameNS(ARXIV, 'primary_category')[0];
    const termed = primary ?? Array.from(entry.getElementsByTagName('*')).find((node) => node.hasAttribute('term'));
    entries.push({
      id,
      title,
      summary: childText(entry, 'summary'),
      published: childText(entry, 'published').slice(0, 10),
      authors: Array.from(entry.getElementsByTagNameNS(ATOM, 'author')).map((author) => childText(author, 'name').trim()),
      pdfLink: pdf || `${base}/pdf/${id}`,
      absLink: `${base}/abs/${id}`,
      category: termed?.getAttribute('term') ?? '',
      source: 'arxiv',
    });
  }
  const total = Number.parseInt(doc.getElementsByTagNameNS(OPENSEARCH, 'totalResults')[0]?.textContent ?? '', 10);
  return { entries, total: Number.isFinite(total) ? total : 0 };
}

export function invertedAbstract(index) {
  if (!index || typeof index !== 'object' || Array.isArray(index)) return '';
  const pairs = [];
  for (const [word, positions] of Object.entries(index)) {
    if (!Array.isArray(positions)) return '';
    for (const position of positions) if (Number.isInteger(position)) pairs.push([position, word]);
  }
  return pairs.sort((a, b) => a[0] - b[0]).map((pair) => pair[1]).join(' ');
}

const obj = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});
const list = (value) => (Array.isArray(value) ? value : []);

export function parseOpenAlexWork(work, { site, doiResolver }) {
  const title = text(work?.title) || text(work?.display_name);
  if (!title) return null;
  const primary = obj(work.primary_location);
  const access = obj(work.open_access);
  const workId = text(work.id).replace(/^https?:\/\/[^/]+\//, '').replace(/^works\//, '');
  const doi = text(work.doi).replace(/^https?:\/\/(dx\.)?doi\.org\//i, '');
  return {
    title,
    pdfUrl: text(primary.pdf_url) || text(access.oa_url),
    absUrl: workId ? `${trimBase(site)}/works/${workId}` : '',
    doiUrl: doi ? `${trimBase(doiResolver)}/${doi}` : '',
    authors: list(work.authorships).slice(0, 5).map((a) => text(obj(obj(a).author).display_name)).filter(Boolean),
    year: Number.isInteger(work.publication_year) ? work.publication_year : '',
    venue: text(obj(primary.source).display_name),
    oaStatus: text(access.oa_status) || 'unknown',
    cited: Number.isInteger(work.cited_by_count) ? work.cited_by_count : 0,
    topics: list(work.topics).slice(0, 3).map((t) => text(obj(t).display_name)).filter(Boolean),
    abstract: invertedAbstract(work.abstract_inverted_index),
    source: 'openalex',
  };
}

export function parseOpenAlexAnswer(answer, options) {
  const works = list(obj(answer).results).map((work) => parseOpenAlexWork(work, options)).filter(Boolean);
  const count = obj(obj(answer).meta).count;
  return { entries: works, total: Number.isInteger(count) ? count : 0 };
}

export function researchMetaLine(entry) {
  const authors = list(entry.authors);
  const parts = [];
  if (authors.length) parts.push(authors.slice(0, 3).join(', ') + (authors.length > 3 ? ' et al.' : ''));
  const year = entry.year || text(entry.published).slice(0, 4);
  if (year) parts.push(`(${year})`);
  if (entry.venue) parts.push(`· ${entry.venue}`);
  else if (entry.category) parts.push(`· ${entry.category}`);
  return parts.join(' ');
}

export const cleanAbstract = (value) => text(value).replace(/\s+/g, ' ').trim();

export function oaBadge(entry) {
  if (entry.source === 'arxiv') return { text: 'arXiv OA', cls: 'oa-green' };
  const status = text(entry.oaStatus) || 'unknown';
  const cls = ['gold', 'green', 'bronze'].includes(status) ? `oa-${status}` : 'oa-other';
  return { text: `${status.charAt(0).toUpperCase()}${status.slice(1)} OA`, cls };
}

export const topicChip = (topic) => (topic.length > 22 ? `${topic.slice(0, 20)}…` : topic);

export const researchPdfAddress = (entry) => text(entry.pdfUrl) || text(entry.pdfLink);
export const researchPageAddress = (entry) => text(entry.absUrl) || text(entry.absLink) || text(entry.doiUrl);

export function researchReadingListItem(entry) {
  return {
    source: entry.source,
    id: text(entry.id) || researchPageAddress(entry) || researchPdfAddress(entry) || text(entry.doiUrl) || null,
    title: text(entry.title),
    authors: list(entry.authors),
    year: entry.year || text(entry.published).slice(0, 4),
    venue: text(entry.venue),
    pdfUrl: researchPdfAddress(entry),
    absUrl: researchPageAddress(entry),
    cover: null,
  };
}

// The paging bar's info and the first items its buttons load (null: no such button).
export function researchPaging(total, first, size = PAGE_SIZE, locale = undefined) {
  const shown = Math.min(total, LISTING_CAP);
  return {
    info: total > 0 ? `${shown.toLocaleString(locale)}${total >= LISTING_CAP ? '+' : ''} papers` : '',
    prev: first > 0 ? Math.max(0, first - size) : null,
    next: first + size < shown ? first + size : null,
  };
}

export function paperFileName(title) {
  const cleaned = (text(title) || 'paper').replace(/[^A-Za-z0-9\s]/g, '').trim().replace(/\s+/g, '_').slice(0, 50);
  return `${cleaned}.pdf`;
}
