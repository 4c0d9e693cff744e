// The text to lower-case English word tokens. Apostrophes and hyphens stay inside words ("don't",
// "well-known"); letters outside a to z split words; one-letter tokens and plain numbers are dropped.
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  return text
    .toLowerCase()
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[^a-z0-9'\-\s]/g, ' ')
    .split(/\s+/)
    .filter((token) => token.length > 1 && !/^\d+$/.test(token));
}
