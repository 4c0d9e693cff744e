// Search over the text of library books: the sentences holding the query, grouped by book, with
// each hit's page (or share of the way through) worked out from the whole text's length.
//
// A sentence is a maximal run of at least 20 characters that are not ".", "!" or "?", with the run
// of those marks after it. Rather than splitting every text into sentences, the search looks for the
// query in the lower-cased text and takes the sentence around each find; a query that holds a mark
// (it may then reach over a sentence's end) or a text whose lower case changes its length goes
// through the sentences one by one instead.

export const MIN_QUERY = 2;
export const HITS_PER_BOOK = 15;
const MIN_SENTENCE = 20;
const MARKS = /[.!?]/;
const SENTENCE = /[^.!?]{20,}[.!?]*/g;

const isMark = (char) => char === '.' || char === '!' || char === '?';

function hitAt(text, sentence, wholeLength, totalPages) {
  const pct = text.indexOf(sentence) / wholeLength;
  const page = totalPages > 0 ? Math.max(1, Math.round(pct * totalPages)) : null;
  return { sentence: sentence.trim(), page, pct };
}

function sentencesOneByOne(text, q, limit) {
  const found = [];
  for (const [sentence] of text.matchAll(SENTENCE)) {
    if (sentence.toLowerCase().includes(q)) found.push(sentence);
    if (found.length === limit) break;
  }
  return found;
}

function sentencesAroundFinds(text, lower, q, limit) {
  const found = [];
  let from = 0;
  while (found.length < limit) {
    const at = lower.indexOf(q, from);
    if (at < 0) break;
    let start = at;
    while (start > 0 && !isMark(text[start - 1])) start -= 1;
    let end = at + q.length;
    while (end < text.length && !isMark(text[end])) end += 1;
    const runEnd = end;
    while (end < text.length && isMark(text[end])) end += 1;
    if (runEnd - start >= MIN_SENTENCE) found.push(text.slice(start, end));
    from = end > at ? end : at + 1;
  }
  return found;
}

// The lower-cased text a target can keep between searches (see searchTargets).
export function lowerText(text) {
  return text.toLowerCase();
}

// targets: { id, title, totalPages, text, length (the whole text's, at least the text's), lower
// (optional: lowerText(text), kept by the caller) }. Answers the groups { id, title, hits } in target
// order, each with at most 15 hits.
export function searchTargets(targets, query, limit = HITS_PER_BOOK) {
  const q = String(query).toLowerCase();
  const groups = [];
  if (q.length < MIN_QUERY) return groups;
  for (const target of targets) {
    const text = target.text;
    if (typeof text !== 'string' || !text) continue;
    const lower = target.lower ?? lowerText(text);
    const sentences = MARKS.test(q) || lower.length !== text.length
      ? sentencesOneByOne(text, q, limit)
      : sentencesAroundFinds(text, lower, q, limit);
    if (!sentences.length) continue;
    const wholeLength = Math.max(Number(target.length) || 0, text.length);
    const totalPages = Number(target.totalPages) || 0;
    groups.push({ id: target.id, title: target.title, hits: sentences.map((sentence) => hitAt(text, sentence, wholeLength, totalPages)) });
  }
  return groups;
}

export function resultsStatus(groups) {
  const total = groups.reduce((sum, group) => sum + group.hits.length, 0);
  return `${String(total)} result${total === 1 ? '' : 's'} in ${String(groups.length)} book${groups.length === 1 ? '' : 's'}`;
}

export function hitLocation(hit) {
  return hit.page ? `p. ${String(hit.page)}` : `${String(Math.round(hit.pct * 100))}%`;
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The sentence as markup: split at each case-insensitive occurrence of the query in its raw text,
// every piece escaped, the occurrences in mark elements.
export function markedSentence(sentence, query, escape) {
  if (!query) return escape(sentence);
  const pattern = new RegExp(escapeRegExp(query), 'giu');
  let markup = '';
  let last = 0;
  for (const match of sentence.matchAll(pattern)) {
    markup += `${escape(sentence.slice(last, match.index))}<mark>${escape(match[0])}</mark>`;
    last = match.index + match[0].length;
  }
  return markup + escape(sentence.slice(last));
}
