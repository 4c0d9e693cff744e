// The text to lower-case English word tokens. Apostrophes and hyphens stay inside words ("don't",
// "well-known"); letters outside a to z split words; one-letter tokens and plain numbers are dropped.
// Every other character separates words, so the tokens are the runs of a to z, digits, apostrophes
// and hyphens: matched at once, which is faster on a whole book than replacing and splitting.
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  const runs = text.toLowerCase().replace(/[\u2018\u2019]/g, "'").match(/[a-z0-9'-]{2,}/g);
  return runs ? runs.filter((token) => /[^0-9]/.test(token)) : [];
}

// Set beside a character's token code, in TOKEN_CHARS, for every character but a digit.
export const NOT_DIGIT = 0x100;
export const TOKEN_CODE_MASK = 0xff;

// Every UTF-16 unit as it stands in a token once its text is lower-cased: its code there (A to Z and
// the Kelvin sign as a to z, curly apostrophes straight), with NOT_DIGIT added unless it is a digit,
// or -1 for one that separates tokens. No other character lower-cases into a token but U+0130
// (capital I with a dot), which becomes two characters: a text holding it must be lower-cased before
// it is read by these codes (see keepsPlacesLowerCased). Looked up rather than tested range by
// range, with no branch but the one between tokens: on the page's engine the scans read a book's
// characters about twice as fast so.
export const TOKEN_CHARS = (() => {
  const table = new Int16Array(0x10000).fill(-1);
  const set = (unit, code) => {
    table[unit] = code >= 48 && code <= 57 ? code : code | NOT_DIGIT;
  };
  for (let code = 97; code <= 122; code++) {
    set(code, code);
    set(code - 32, code);
  }
  for (const code of [39, 45, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57]) set(code, code);
  set(0x2018, 39);
  set(0x2019, 39);
  set(0x212a, 107);
  return table;
})();

// Whether lower-casing `text` keeps every character in its place, so that it can be read by
// TOKEN_CHARS as it is.
export const keepsPlacesLowerCased = (text) => !text.includes('\u0130');

// Calls onToken(start, end) for each token that tokenize would give of the text from `from` on, where
// `text` is lower-cased or keeps its places lower-cased: the runs of letters, digits and joiners of
// two characters or more that are not all digits. Read a stretch at a time: scan(to) reads on to
// `to`, a token running on past it being kept open; end(to) closes the last one there.
function tokenScanner(text, from, onToken) {
  let runStart = from;
  let notDigits = 0;
  let at = from;
  return {
    scan(to) {
      for (; at < to; at++) {
        const entry = TOKEN_CHARS[text.charCodeAt(at)];
        if (entry !== -1) {
          notDigits |= entry;
        } else {
          if (at - runStart >= 2 && notDigits & NOT_DIGIT) onToken(runStart, at);
          runStart = at + 1;
          notDigits = 0;
        }
      }
    },
    end(to) {
      if (to - runStart >= 2 && notDigits & NOT_DIGIT) onToken(runStart, to);
    },
  };
}

// How many tokens tokenize(text) gives, without making them: a book's word count is read while its
// pages come in, and a list of every word made only to be counted is half a million strings.
export function countTokens(text) {
  if (typeof text !== 'string' || text === '') return 0;
  const readable = keepsPlacesLowerCased(text) ? text : text.toLowerCase();
  return countTokensIn(readable, 0, readable.length);
}

// The same count for text.slice(from, to), where `text` is lower-cased or keeps its places
// lower-cased.
export function countTokensIn(text, from, to) {
  let count = 0;
  const scanner = tokenScanner(text, from, () => { count += 1; });
  scanner.scan(to);
  scanner.end(to);
  return count;
}

// countTokens a piece of `pieceChars` characters at a time, with `pause()` awaited between pieces
// (a token may run across pieces: a line without white space is counted in pieces all the same).
// Answers null, stopping early, when `wanted()` turns false at a pause.
export async function countTokensInPieces(text, { pieceChars, pause, wanted = () => true }) {
  if (typeof text !== 'string' || text === '') return 0;
  const readable = keepsPlacesLowerCased(text) ? text : text.toLowerCase();
  let count = 0;
  const scanner = tokenScanner(readable, 0, () => { count += 1; });
  for (let from = 0; from < readable.length; from += pieceChars) {
    if (from > 0) {
      await pause();
      if (!wanted()) return null;
    }
    scanner.scan(Math.min(readable.length, from + pieceChars));
  }
  scanner.end(readable.length);
  return count;
}

// A character no token holds, before which a piece may end: neither a token's character nor one that
// lower-cases into one (U+0130, the Kelvin sign). Found by one search, so that a line without white
// space is not read character by character.
const PIECE_END = /[^A-Za-z0-9'\u2018\u2019\u212a\u0130-]/g;

// The same tokens, made a piece of about `pieceChars` characters at a time with `pause()` awaited
// between pieces, so that a whole book never holds the page at once. Pieces end before a character
// that splits tokens anyway, so the list equals tokenize(text). Stops early, answering null, when
// `wanted()` turns false at a pause.
export async function tokenizeInPieces(text, { pieceChars, pause, wanted = () => true }) {
  if (typeof text !== 'string') return [];
  const pieceEnd = new RegExp(PIECE_END);
  const tokens = [];
  let start = 0;
  while (start < text.length) {
    pieceEnd.lastIndex = Math.min(text.length, start + pieceChars);
    const end = pieceEnd.exec(text)?.index ?? text.length;
    for (const token of tokenize(text.slice(start, end))) tokens.push(token);
    start = end;
    if (start < text.length) {
      await pause();
      if (!wanted()) return null;
    }
  }
  return tokens;
}
