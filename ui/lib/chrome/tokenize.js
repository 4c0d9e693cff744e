// The text to lower-case English word tokens. Apostrophes and hyphens stay inside words ("don't",
// "well-known"); letters outside a to z split words; one-letter tokens and plain numbers are dropped.
// Every other character separates words, so the tokens are the runs of a to z, digits, apostrophes
// and hyphens: matched at once, which is faster on a whole book than replacing and splitting.
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  const runs = text.toLowerCase().replace(/[\u2018\u2019]/g, "'").match(/[a-z0-9'-]{2,}/g);
  return runs ? runs.filter((token) => /[^0-9]/.test(token)) : [];
}

const isLetter = (code) => code >= 97 && code <= 122;
const isDigit = (code) => code >= 48 && code <= 57;
// An apostrophe (straight or curly, as tokenize reads them) or a hyphen.
const isJoiner = (code) => code === 39 || code === 45 || code === 0x2018 || code === 0x2019;

// How many tokens tokenize(text) gives, without making them: a book's word count is read while its
// pages come in, and a list of every word made only to be counted is half a million strings.
export function countTokens(text) {
  if (typeof text !== 'string' || text === '') return 0;
  const lower = text.toLowerCase();
  let count = 0;
  let runLength = 0;
  let allDigits = true;
  for (let at = 0; at <= lower.length; at++) {
    const code = at < lower.length ? lower.charCodeAt(at) : 32;
    if (isLetter(code) || isDigit(code) || isJoiner(code)) {
      runLength += 1;
      if (!isDigit(code)) allDigits = false;
    } else {
      if (runLength >= 2 && !allDigits) count += 1;
      runLength = 0;
      allDigits = true;
    }
  }
  return count;
}

// The same tokens, made a piece of about `pieceChars` characters at a time with `pause()` awaited
// between pieces, so that a whole book never holds the page at once. Pieces end at white space,
// which splits tokens anyway, so the list equals tokenize(text). Stops early, answering null, when
// `wanted()` turns false at a pause.
export async function tokenizeInPieces(text, { pieceChars, pause, wanted = () => true }) {
  if (typeof text !== 'string') return [];
  const tokens = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(text.length, start + pieceChars);
    while (end < text.length && !/\s/.test(text[end])) end += 1;
    for (const token of tokenize(text.slice(start, end))) tokens.push(token);
    start = end;
    if (start < text.length) {
      await pause();
      if (!wanted()) return null;
    }
  }
  return tokens;
}
