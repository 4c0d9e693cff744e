// The short texts the reader shares, and the share addresses of the three destinations.

export const APP_SHARE_TEXT = '📚 I\'ve been using Orvel Reader — a free, private, browser-based reader for PDFs, EPUBs & more. NLP analysis, highlights, cross-book search, no signup. Check it out!';

export const SHARE_KINDS = Object.freeze(['progress', 'highlight', 'quote', 'stats']);

const PASSAGE_CHARS = 240;
const QUOTE_WINDOW_CHARS = 600;
const QUOTE_FALLBACK_CHARS = 200;
// A sentence: at least 30 characters free of ".", "!" and "?", ended by one of them.
const SENTENCE = /[^.!?]{30,}[.!?]/g;
const WORDS_PER_MINUTE = 238;

// `book`: { title, currentPage, totalPages, tokenCount, fullText, nlp, highlights (of all books) };
// formatNumber gives the locale's digit grouping.
export function buildShareText(kind, book, { formatNumber = (n) => n.toLocaleString('en-US') } = {}) {
  switch (kind) {
    case 'highlight': return highlightText(book) ?? progressText(book);
    case 'quote': return quoteText(book) ?? progressText(book);
    case 'stats': return statsText(book, formatNumber);
    default: return progressText(book);
  }
}

function progressText({ title, currentPage, totalPages, tokenCount }) {
  const percent = totalPages > 0 ? Math.round((currentPage / totalPages) * 100) : 0;
  const thousands = Math.round((tokenCount ?? 0) / 1000);
  return `📖 ${percent}% through "${title}"${thousands !== 0 ? ` (${thousands}k words)` : ''} — reading with Orvel Reader`;
}

function highlightText({ title, highlights }) {
  let longest = null;
  for (const record of highlights ?? []) {
    const text = String(record?.text ?? '');
    if (!longest || text.length > longest.length) longest = text;
  }
  if (longest === null) return null;
  const passage = longest.slice(0, PASSAGE_CHARS).replace(/[\r\n]+/g, ' ').trim();
  return `"${passage}${longest.length > PASSAGE_CHARS ? '…' : ''}"\n\n— ${title}`;
}

function quoteText({ title, currentPage, totalPages, fullText }) {
  if (!fullText || !(totalPages > 0)) return null;
  const start = Math.floor(((currentPage - 1) / totalPages) * fullText.length);
  const window = fullText.slice(start, start + QUOTE_WINDOW_CHARS);
  let best = null;
  for (const [sentence] of window.matchAll(SENTENCE)) {
    if (!best || sentence.length > best.length) best = sentence;
  }
  const quote = (best ?? window.slice(0, QUOTE_FALLBACK_CHARS)).trim().slice(0, PASSAGE_CHARS);
  return `"${quote}" — ${title}`;
}

export function readTimeText(tokenCount) {
  const minutes = Math.round(tokenCount / WORDS_PER_MINUTE);
  return minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes}m`;
}

function statsText({ title, tokenCount, nlp, highlights }, formatNumber) {
  const count = tokenCount ?? 0;
  const highlightCount = (highlights ?? []).length;
  return `📚 "${title}": ${formatNumber(count)} words`
    + (nlp ? `, grade ${Number(nlp.fkGrade).toFixed(1)}` : '')
    + `, ~${readTimeText(count)} read time`
    + (highlightCount > 0 ? `, ${highlightCount} highlight${highlightCount === 1 ? '' : 's'}` : '')
    + ' — Orvel Reader';
}

export const SHARE_DESTINATIONS = Object.freeze({
  x: { setting: 'orvel_share_x_host', host: 'https://x.com', path: '/intent/tweet' },
  bluesky: { setting: 'orvel_share_bluesky_host', host: 'https://bsky.app', path: '/intent/compose' },
  whatsapp: { setting: 'orvel_share_whatsapp_host', host: 'https://wa.me', path: '/' },
});

// The destination's share address for the text. `host` (a setting) replaces the destination's own
// web host; anything but a web address there is passed over.
export function shareAddress(destination, text, host) {
  const target = SHARE_DESTINATIONS[destination];
  let url = null;
  try {
    if (typeof host === 'string' && host.trim()) url = new URL(target.path, host.trim());
  } catch {
    url = null;
  }
  if (!url || (url.protocol !== 'https:' && url.protocol !== 'http:')) url = new URL(target.path, target.host);
  return `${url.origin}${url.pathname}?text=${encodeURIComponent(text)}`;
}
