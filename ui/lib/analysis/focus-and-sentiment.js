// What share of the words belongs to each of seven narrative domains, and the tone of a text as the
// balance of its positive and negative words.

import { tokenize } from '../chrome/tokenize.js';

const words = (list) => Object.freeze(new Set(list.split(' ')));

// A word may stand in several domains and then counts for each. The thought colour falls back to a
// fixed purple: the palette defines none.
export const FOCUS_DOMAINS = Object.freeze([
  ['characters', 'var(--rose)', 'said asked replied thought felt looked walked turned stood heard told saw came went called'],
  ['setting', 'var(--teal)', 'house room door window street city town village road night morning sun light dark outside inside wall floor sky land field water hill stone'],
  ['action', 'var(--gold)', 'ran fell jumped struck threw caught broke pulled pushed moved opened closed grabbed reached stepped'],
  ['dialogue', 'var(--blue)', 'said told asked replied whispered shouted answered spoke exclaimed called cried laughed murmured nodded'],
  ['thought', 'var(--purple,#9b82c8)', 'thought knew felt believed wondered realized understood remembered imagined expected hoped feared supposed seemed'],
  ['time', 'var(--ink3)', 'then when before after during while suddenly finally already still always never again once later soon now'],
  ['description', 'var(--ink4)', 'like seemed appeared looked felt sounded smelled tasted beautiful dark bright small large long short old young cold warm soft hard quiet loud'],
].map(([domain, color, list]) => Object.freeze({ domain, color, words: words(list) })));

export const POSITIVE_WORDS = words('good great happy love joy hope peace beautiful wonderful excellent amazing success win '
  + 'freedom safe comfort pleasure smile laugh celebrate triumph glad fortunate blessed kind gentle warm bright proud honour virtue brave noble');
export const NEGATIVE_WORDS = words('bad evil sad hate fear death pain dark terrible awful horrible suffer loss fail war kill '
  + 'destroy curse shame dread cold bitter weak coward betrayal grief prison torture murder horror');

// Each focus word to the places in FOCUS_DOMAINS of the domains that hold it: one look-up a token.
const FOCUS_DOMAINS_OF = FOCUS_DOMAINS.reduce((domainsOf, { words: domainWords }, i) => {
  for (const word of domainWords) domainsOf.set(word, [...(domainsOf.get(word) ?? []), i]);
  return domainsOf;
}, new Map());

export function extractFocusAreas(tokens) {
  const counts = FOCUS_DOMAINS.map(() => 0);
  for (const token of tokens) {
    const domains = FOCUS_DOMAINS_OF.get(token);
    if (domains) for (const i of domains) counts[i] += 1;
  }
  const total = counts.reduce((sum, count) => sum + count, 0);
  if (total === 0) return [];
  return FOCUS_DOMAINS
    .map(({ domain, color }, i) => ({ domain, count: counts[i], pct: Math.round((counts[i] / total) * 100), color }))
    .sort((a, b) => b.count - a.count)
    .filter((area) => area.count > 0);
}

// The score of positive and negative word counts: (pos - neg) / (pos + neg), 0 without either.
function balance(positive, negative) {
  return positive + negative === 0 ? 0 : (positive - negative) / (positive + negative);
}

export function scoreSentiment(tokens) {
  let positive = 0;
  let negative = 0;
  for (const token of tokens) {
    if (POSITIVE_WORDS.has(token)) positive += 1;
    if (NEGATIVE_WORDS.has(token)) negative += 1;
  }
  return balance(positive, negative);
}

// The same score from a map of token to count, for a text whose tokens were counted once.
export function scoreSentimentCounts(counts) {
  let positive = 0;
  let negative = 0;
  for (const word of POSITIVE_WORDS) positive += counts.get(word) ?? 0;
  for (const word of NEGATIVE_WORDS) negative += counts.get(word) ?? 0;
  return balance(positive, negative);
}

// tokensOf(entry): the entry's tokens, for callers that already hold them; tokenize by default.
export function buildSentimentArc(entries, tokensOf = (entry) => tokenize(entry.text)) {
  return entries.map((entry) => ({
    title: entry.title,
    score: typeof entry.text === 'string' && entry.text !== '' ? scoreSentiment(tokensOf(entry)) : 0,
  }));
}
