// A part-of-speech guess from a word's ending: stopwords are function words, and the endings below
// are tried in order (adverb, adjective, verb); any other word counts as a noun.

import { STOPWORDS } from './word-lists.js';

export const POS_PATTERNS = Object.freeze({
  ADV: /ly$/i,
  ADJ: /(?:ful|less|ous|ive|ic|al|able|ible|ary|ory|ent|ant|ish|some)$/i,
  VERB: /(?:ing|ify|ize|ate|ed)$/i,
});

export const POS_NAMES = Object.freeze(['NOUN', 'VERB', 'ADJ', 'ADV', 'FUNC']);

export function getPOS(word) {
  if (STOPWORDS.has(word)) return 'FUNC';
  if (POS_PATTERNS.ADV.test(word)) return 'ADV';
  if (POS_PATTERNS.ADJ.test(word)) return 'ADJ';
  if (POS_PATTERNS.VERB.test(word)) return 'VERB';
  return 'NOUN';
}

export function isContentWord(word) {
  return getPOS(word) !== 'FUNC';
}
