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

// Calls onToken(start, end) for each token that tokenize would give of lower.slice(from, to), where
// `lower` is already lower-cased: the runs of letters a to z, digits and joiners of two characters
// or more that are not all digits.
function scanTokens(lower, from, to, onToken) {
  let runStart = from;
  let allDigits = true;
  for (let at = from; at <= to; at++) {
    const code = at < to ? lower.charCodeAt(at) : 32;
    if (isLetter(code) || isDigit(code) || isJoiner(code)) {
      if (!isDigit(code)) allDigits = false;
    } else {
      if (at - runStart >= 2 && !allDigits) onToken(runStart, at);
      runStart = at + 1;
      allDigits = true;
    }
  }
}

// How many tokens tokenize(text) gives, without making them: a book's word count is read while its
// pages come in, and a list of every word made only to be counted is half a million strings.
export function countTokens(text) {
  if (typeof text !== 'string' || text === '') return 0;
  const lower = text.toLowerCase();
  return countLowerTokens(lower, 0, lower.length);
}

// The same count for lower.slice(from, to), where `lower` is already lower-cased.
export function countLowerTokens(lower, from, to) {
  let count = 0;
  scanTokens(lower, from, to, () => { count += 1; });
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
