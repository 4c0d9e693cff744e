// The per-chapter readings of the analysis, from token ids: a chapter's tone and lemma counts over
// its whole text, and its figures (variety, content share, words) over its first stretch. One reader
// serves a whole book, so that each distinct token is made a string, lemmatised and looked up among
// the stopwords once per book rather than once per occurrence.

import { CHAPTER_TTR_SAMPLE } from './limits.js';
import { lemmatize } from './lemmatize.js';
import { isContentWord } from './parts-of-speech.js';
import { scoreSentimentCounts } from './focus-and-sentiment.js';
import { TokenIds } from './token-ids.js';

// Distinct words among the first `sample` of them, per word; 0 without words.
export function typeTokenRatio(lemmas, sample) {
  const taken = lemmas.slice(0, sample);
  return taken.length ? new Set(taken).size / taken.length : 0;
}

export function createChapterReader() {
  const ids = new TokenIds();
  const lemmas = [];
  const content = [];
  // Per id, its count in the chapter being read.
  let counts = new Int32Array(1024);

  // Reads text.slice(from, to): the count of its tokens, whose ids are then ids.met[0 .. count - 1],
  // each with its lemma and content flag known.
  const scan = (text, from, to) => {
    const words = ids.scan(text, from, to);
    while (lemmas.length < ids.size) {
      const token = ids.tokens[lemmas.length];
      lemmas.push(lemmatize(token));
      content.push(isContentWord(token));
    }
    return words;
  };

  const tokenCounts = { get: (token) => {
    const id = ids.find(token);
    return id < 0 || id >= counts.length ? 0 : counts[id];
  } };

  return {
    // The tone (the balance of positive and negative words) and the lemma counts (lemma to count, in
    // the order each lemma's first token appears) of text.slice(from, to), and its token count. The
    // text is lower-cased or keeps its places lower-cased (see TokenIds).
    readWhole(text, from, to) {
      const words = scan(text, from, to);
      const { met } = ids;
      if (counts.length < ids.size) {
        const grown = new Int32Array(Math.max(2 * counts.length, ids.size));
        grown.set(counts);
        counts = grown;
      }
      // The ids in the order first met: the lemmas' order below.
      const firstMet = [];
      for (let k = 0; k < words; k++) {
        const id = met[k];
        if (counts[id] === 0) firstMet.push(id);
        counts[id] += 1;
      }
      const score = scoreSentimentCounts(tokenCounts);
      const lemmaCounts = new Map();
      for (const id of firstMet) {
        const lemma = lemmas[id];
        lemmaCounts.set(lemma, (lemmaCounts.get(lemma) ?? 0) + counts[id]);
        counts[id] = 0;
      }
      return { score, lemmaCounts, words };
    },

    // Variety (distinct lemmas among the first CHAPTER_TTR_SAMPLE tokens), content share and token
    // count of text.slice(from, to), read as above.
    figure(text, from, to) {
      const words = scan(text, from, to);
      const { met } = ids;
      const sample = [];
      let contentWords = 0;
      for (let k = 0; k < words; k++) {
        if (k < CHAPTER_TTR_SAMPLE) sample.push(lemmas[met[k]]);
        if (content[met[k]]) contentWords += 1;
      }
      return { ttr: typeTokenRatio(sample, CHAPTER_TTR_SAMPLE), ld: words ? contentWords / words : 0, words };
    },
  };
}
