// The open book's whole text as word tokens, made once per load and shared by everything that reads
// the whole book (the word count, and the analysis's readers of the whole text). The list is kept
// with the text it was made from, so it never describes another text; callers must not change it.

import { countTokensInPieces, tokenize, tokenizeInPieces } from '../../lib/chrome/tokenize.js';
import { state } from './state-record.js';

// About 10 ms of tokenising on this engine: small enough to leave the page responsive.
const PIECE_CHARS = 256 * 1024;

function cachedFor(text) {
  const cache = state._cachedTokens;
  return cache && cache.text === text ? cache.tokens : null;
}

export function getCachedTokens() {
  const text = state.fullText;
  if (!text) return [];
  const cached = cachedFor(text);
  if (cached) return cached;
  const tokens = tokenize(text);
  state._cachedTokens = { text, tokens };
  return tokens;
}

// Makes the list a piece at a time, awaiting pause() between pieces; gives up when wanted() turns
// false or another text has been opened meanwhile.
export async function prepareCachedTokens(pause, wanted = () => true) {
  const text = state.fullText;
  if (!text || cachedFor(text)) return;
  const stillWanted = () => wanted() && state.fullText === text;
  const tokens = await tokenizeInPieces(text, { pieceChars: PIECE_CHARS, pause, wanted: stillWanted });
  if (tokens && stillWanted() && !cachedFor(text)) state._cachedTokens = { text, tokens };
}

// The word count alone, for a book whose analysis reads its chapters rather than the whole text's
// tokens: counted in pieces without making the list, rather than keeping it for as long as the book
// is open (tens of megabytes on a long book) for a figure of one number.
export async function prepareWordCount(pause, wanted = () => true) {
  const text = state.fullText;
  if (!text || typeof state._cachedWordCount === 'number') return;
  const stillWanted = () => wanted() && state.fullText === text;
  const count = cachedFor(text)?.length ?? await countTokensInPieces(text, { pieceChars: PIECE_CHARS, pause, wanted: stillWanted });
  if (count !== null && stillWanted() && typeof state._cachedWordCount !== 'number') state._cachedWordCount = count;
}

Object.assign(window, { getCachedTokens });
