// Recurring two-word noun phrases, and the time expressions of a text (years, decades, eras,
// seasons, times of day and periods).

import { getPOS } from './parts-of-speech.js';

export const NOUN_PHRASE_MAX = 30;
export const TEMPORAL_MAX = 20;
// Past this many distinct values a pattern stops looking further.
const TEMPORAL_RECORDS_CAP = 60;

// No boundaries: like the rest of the table, a year is also found inside a longer number.
export const TEMPORAL_PATTERNS = Object.freeze([
  ['year', /1[0-9]{3}|20[0-2][0-9]/g],
  ['decade', /(?:the\s+)?(?:18|19|20)[0-9]0s/gi],
  ['era', /ancient|medieval|modern|contemporary|victorian|renaissance|enlightenment|industrial|postwar|wartime|pre-war|cold war/gi],
  ['season', /spring|summer|autumn|fall|winter/gi],
  ['time', /morning|afternoon|evening|night|midnight|dawn|dusk|noon|sunrise|sunset/gi],
  ['period', /century|decade|generation|era|age|epoch|period|year|month|week|day/gi],
]);

const countPhrase = (phrases, phrase) => phrases.set(phrase, (phrases.get(phrase) ?? 0) + 1);

// lemmas is accepted for symmetry with the other token readers; the phrases keep the words as written.
export function extractNounPhrases(tokens, lemmas, limit = NOUN_PHRASE_MAX) {
  const pos = tokens.map(getPOS);
  const phrases = new Map();
  for (let i = 0; i < tokens.length - 1; i += 1) {
    if ((pos[i] === 'ADJ' || pos[i] === 'NOUN') && pos[i + 1] === 'NOUN' && tokens[i].length > 2 && tokens[i + 1].length > 2) {
      countPhrase(phrases, `${tokens[i]} ${tokens[i + 1]}`);
    }
    if (tokens[i + 1] === 'of' && i + 2 < tokens.length && pos[i] === 'NOUN' && pos[i + 2] === 'NOUN') {
      countPhrase(phrases, `${tokens[i]} of ${tokens[i + 2]}`);
    }
  }
  return [...phrases]
    .map(([phrase, count]) => ({ phrase, count }))
    .sort((a, b) => b.count - a.count)
    .filter(({ count }) => count >= 2)
    .slice(0, limit);
}

export function extractTemporalMarkers(text) {
  if (typeof text !== 'string') return [];
  const records = new Map();
  for (const [type, pattern] of TEMPORAL_PATTERNS) {
    for (const [match] of text.matchAll(pattern)) {
      const value = match.trim().toLowerCase();
      if (value.length > 2) {
        const known = records.get(value);
        if (known) known.count += 1;
        else records.set(value, { type, value, count: 1 });
      }
      if (records.size > TEMPORAL_RECORDS_CAP) break;
    }
  }
  return [...records.values()].sort((a, b) => b.count - a.count).slice(0, TEMPORAL_MAX);
}
