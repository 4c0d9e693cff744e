// The concordance of a word and the page of an entity, worked out over the whole book text. Every
// sentence keeps the offset at which it stands, so that a sentence written twice in a book is placed
// where each copy is, not both at the first.

import { tokenize } from '../chrome/tokenize.js';
import { escRegex } from './esc-regex.js';
import { lemmatize } from './lemmatize.js';
import { cleanWord, locationOf, wholeWordPattern } from './panel-figures.js';

export const CONCORDANCE_ROWS = 100;
const CONCORDANCE_MIN_SENTENCE = 10;
const SPREAD_PARTS_MAX = 20;
const COOCCURRENCE_CHIPS = 8;

// Sentences end at white space after ".", "!" or "?"; each is trimmed, with its offset.
function concordanceSentences(text) {
  const sentences = [];
  // An end mark and the white space after it; the mark stays with its sentence. (No look-behind:
  // the page's engine runs those without its regular-expression compiler.)
  const boundary = /[.!?]\s+/g;
  let start = 0;
  const take = (end) => {
    const piece = text.slice(start, end);
    if (piece.length > CONCORDANCE_MIN_SENTENCE) {
      const lead = piece.length - piece.trimStart().length;
      sentences.push({ text: piece.trim(), offset: start + lead });
    }
  };
  for (const match of text.matchAll(boundary)) {
    take(match.index + 1);
    start = match.index + match[0].length;
  }
  take(text.length);
  return sentences;
}

// Runs of characters other than ".", "!" and "?" with the end marks that follow; text after the
// last end mark is no sentence.
function entitySentences(text) {
  return [...text.matchAll(/[^.!?]+[.!?]+/g)].map((match) => {
    const lead = match[0].length - match[0].trimStart().length;
    return { text: match[0].trim(), offset: match.index + lead };
  });
}

// The forms of a word that the text holds: its tokens (as the analysis makes them) that are the
// word, its lemma, or whose lemma is one of those. A keyword of the analysis is a lemma ("cal" of
// "called", "study" of "studies"), which the text may never hold as it stands; "running" finds
// "run", "runs" and "ran" too, never "runner".
export function formsInText(fullText, words) {
  const wanted = new Set(words.filter(Boolean));
  const forms = new Set();
  for (const token of new Set(tokenize(fullText))) {
    if (wanted.has(token) || wanted.has(lemmatize(token))) forms.add(token);
  }
  return [...forms];
}

// Any of the forms as a whole word, case ignored; an apostrophe in a form matches the curly ones,
// which the tokens have made straight. Longer forms first, so that a match takes the whole form.
function formsPattern(forms) {
  const alternatives = [...forms].sort((a, b) => b.length - a.length)
    .map((form) => escRegex(form).replace(/'/g, "['\u2018\u2019]"));
  return new RegExp(`\\b(?:${alternatives.join('|')})\\b`, 'gi');
}

// word: as chosen; hasLemma(lemma): whether the frequency map knows it. Answers null for a word
// that cleans to nothing, which would otherwise match every sentence.
export function concordanceOf(fullText, word, { hasLemma = () => false, totalPages = 0 } = {}) {
  const clean = cleanWord(word, { apostrophe: true });
  if (!clean) return null;
  const lemma = lemmatize(clean);
  // A keyword with a hyphen ("well-known") is a token as it stands.
  const asGiven = String(word).trim().toLowerCase();
  return {
    clean,
    lemma,
    meta: hasLemma(lemma) ? `lemma: ${lemma}` : '',
    // Worked out on demand, after the view has shown that it is searching.
    find() {
      const forms = formsInText(fullText, [clean, lemma, asGiven, lemmatize(asGiven)]);
      const pattern = forms.length ? formsPattern(forms) : wholeWordPattern(clean, 'gi');
      const test = new RegExp(pattern.source, 'i');
      const matches = concordanceSentences(fullText).filter((sentence) => test.test(sentence.text));
      return {
        pattern,
        total: matches.length,
        countText: `${matches.length} occurrence${matches.length === 1 ? '' : 's'}`,
        rows: matches.slice(0, CONCORDANCE_ROWS).map((sentence) => ({
          ...sentence,
          location: locationOf(sentence.offset, fullText.length, totalPages, { spaced: true }),
        })),
      };
    },
  };
}

export function entityPageOf(fullText, entities, name, { chapterCount = 0, totalPages = 0 } = {}) {
  const wanted = String(name).toLowerCase();
  const entity = entities.find((candidate) => candidate.name.toLowerCase() === wanted) ?? { name, type: 'ENTITY', count: 0 };
  const pattern = wholeWordPattern(entity.name, 'i');
  const total = fullText.length;
  const mentions = entitySentences(fullText).filter((sentence) => pattern.test(sentence.text)).map((sentence) => ({
    ...sentence,
    location: locationOf(sentence.offset, total, totalPages, { spaced: true }),
  }));

  let meta = `${mentions.length} mention${mentions.length === 1 ? '' : 's'}`;
  const firstPage = mentions[0]?.location.page;
  const lastPage = mentions[mentions.length - 1]?.location.page;
  if (firstPage) meta += ` \u00b7 first p.${firstPage}`;
  if (lastPage && lastPage !== firstPage) meta += ` \u00b7 last p.${lastPage}`;

  const parts = Math.max(1, Math.min(chapterCount, SPREAD_PARTS_MAX));
  const spread = Array(parts).fill(0);
  for (const { offset } of mentions) spread[Math.min(parts - 1, Math.floor((offset / Math.max(1, total)) * parts))] += 1;

  const others = entities.filter((other) => other.name !== entity.name).map((other) => ({ name: other.name, pattern: wholeWordPattern(other.name, 'i'), count: 0, firstAt: Infinity }));
  let order = 0;
  for (const mention of mentions) {
    for (const other of others) {
      if (!other.pattern.test(mention.text)) continue;
      if (other.count === 0) other.firstAt = order++;
      other.count += 1;
    }
  }
  const cooccurring = others.filter(({ count }) => count > 0)
    .sort((a, b) => b.count - a.count || a.firstAt - b.firstAt)
    .slice(0, COOCCURRENCE_CHIPS)
    .map(({ name: otherName, count }) => ({ name: otherName, count, title: `${count} co-occurrences` }));

  return {
    name: entity.name,
    type: entity.type || 'ENTITY',
    meta,
    spread,
    cooccurring,
    mentions,
    markPattern: new RegExp(pattern.source, 'gi'),
  };
}
