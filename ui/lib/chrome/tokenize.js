// The text to lower-case English word tokens. Apostrophes and hyphens stay inside words ("don't",
// "well-known"); letters outside a to z split words; one-letter tokens and plain numbers are dropped.
// Every other character separates words, so the tokens are the runs of a to z, digits, apostrophes
// and hyphens: matched at once, which is faster on a whole book than replacing and splitting.
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  const runs = text.toLowerCase().replace(/[\u2018\u2019]/g, "'").match(/[a-z0-9'-]{2,}/g);
  return runs ? runs.filter((token) => /[^0-9]/.test(token)) : [];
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
