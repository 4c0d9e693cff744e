// Theme scoring: each theme counts how often its seed words occur. The themes' order is the
// tie-break order; the library's theme groups and the reading report use the same names and seeds.

const seeds = (list) => Object.freeze(list.split(' '));

export const THEME_SEEDS = Object.freeze([
  ['Power & Authority', 'power authority control rule govern command leader king queen president empire throne dominion order obey enforce'],
  ['Love & Desire', 'love heart passion desire longing romance intimate tender affection kiss embrace beauty adore cherish'],
  ['Death & Mortality', 'death die dead dying grave kill murder loss mourn grief funeral ghost spirit afterlife end perish'],
  ['War & Conflict', 'war battle fight enemy soldier weapon army attack defeat victory struggle conflict violence blood wound'],
  ['Nature & Environment', 'nature forest river mountain sea ocean wind rain earth sky tree animal wild landscape environment climate'],
  ['Knowledge & Truth', 'knowledge truth learn understand wisdom mind reason science theory discovery fact evidence prove question doubt'],
  ['Freedom & Oppression', 'freedom free liberty escape prison chain suppress oppress rebel resist revolution justice rights captive'],
  ['Identity & Self', 'identity self soul character person individual memory past become transform belong alien stranger home'],
  ['Society & Class', 'society class rich poor status hierarchy privilege peasant noble wealth poverty community tradition culture'],
  ['Time & Memory', 'time memory past history remember forget moment future change century years childhood nostalgia age'],
  ['Religion & Faith', 'god faith belief prayer church sacred divine sin soul heaven hell ritual holy spirit miracle prophecy'],
  ['Technology & Progress', 'machine technology progress future science invention industry digital computer system modern innovation data'],
  ['Family & Kinship', 'family father mother son daughter brother sister child parent marriage home birth blood kin lineage'],
  ['Fear & Anxiety', 'fear terror dread horror anxiety panic dark shadow danger threat nightmare escape hide unknown monster'],
].map(([theme, list]) => Object.freeze({ theme, seeds: seeds(list) })));

const MAX_THEMES = 8;
const MAX_THEME_WORDS = 6;
const MIN_THEME_SCORE = 2;

function countsOf(words) {
  const counts = new Map();
  for (const word of words) counts.set(word, (counts.get(word) ?? 0) + 1);
  return counts;
}

// tokens and lemmas: parallel lists (lemmas[i] is the lemma of tokens[i]). A seed is counted among
// the lemmas, or, when no lemma equals it, among the tokens: the lemmatiser turns "years" into "year".
export function extractThemes(tokens, lemmas) {
  const lemmaCounts = countsOf(lemmas);
  const tokenCounts = countsOf(tokens);
  const scored = [];
  for (const { theme, seeds: themeSeeds } of THEME_SEEDS) {
    const found = [];
    let score = 0;
    for (const seed of themeSeeds) {
      const count = lemmaCounts.get(seed) || tokenCounts.get(seed) || 0;
      if (count === 0) continue;
      score += count;
      found.push({ word: seed, count });
    }
    if (score === 0) continue;
    found.sort((a, b) => b.count - a.count);
    scored.push({ theme, score, words: found.slice(0, MAX_THEME_WORDS) });
  }
  const best = Math.max(1, ...scored.map((entry) => entry.score));
  scored.sort((a, b) => b.score - a.score);
  return scored
    .map(({ theme, score, words }) => ({ theme, score, strength: score / best, words }))
    .filter((entry) => entry.score >= MIN_THEME_SCORE)
    .slice(0, MAX_THEMES);
}
