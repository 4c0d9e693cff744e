// Named entities by heuristics for English: candidates found by signal patterns in each sentence
// (titles, possessives, speech verbs, organisation suffixes, place prepositions, capitalised runs)
// and by all-capital words, then classified by weighted signal counts. Signal words and names match
// as whole words, so "that Boston" is no place after "at" and "Churchill" no organisation "Church".

import { NER_COMMON_WORDS } from './word-lists.js';

const frozenSet = (words) => Object.freeze(new Set(words.split(' ')));

export const NER_PERSON_TITLES = frozenSet('mr mrs ms miss dr prof professor sir lord lady duke duchess count countess '
  + 'baron captain colonel general president senator governor mayor minister secretary ambassador father mother brother '
  + 'sister rev reverend pastor rabbi king queen prince princess emperor empress tsar sultan');
export const NER_ORG_SIGNALS = frozenSet('company corporation corp inc ltd llc co group institute university college school '
  + 'church hospital bank fund agency department ministry committee association foundation society party union alliance '
  + 'coalition council bureau office service airlines airways motors systems solutions technologies industries');
export const NER_PLACE_SIGNALS = frozenSet('city town village country state province region district island river lake '
  + 'mountain ocean sea bay gulf valley street avenue road boulevard lane square park bridge');
export const NER_KNOWN_PLACES = frozenSet('america europe asia africa australia england france germany spain italy russia '
  + 'china japan india brazil canada mexico egypt greece rome london paris berlin tokyo beijing moscow delhi cairo york '
  + 'angeles francisco chicago boston washington atlantic pacific mediterranean arctic sahara amazon nile');
// Capitals that stand for common abbreviations or shouted words, never for a name.
export const NEVER_ACRONYM_NAMES = frozenSet('I A OK US UK EU UN AM PM BC AD CEO CFO CTO PhD USA USSR NATO ISBN PDF HTML '
  + 'CSS API THE AND FOR WITH FROM THAT THIS THEY WERE HAVE BEEN');

export const ENTITY_MAX = 60;
const SENTENCE_CHARS_PER_STEP = 6_000;

const CAP = '[A-Z][a-z]+';
const ONE_OR_TWO = `${CAP}(?:\\s+${CAP})?`;
const SIGNAL_PATTERNS = [
  ['title', new RegExp(`\\b(?:(?:Mr|Mrs|Ms|Dr|Prof|Rev)\\.?|Miss|Sir|Lord|Lady|President|Senator|Captain|Colonel|General|King|Queen|Prince|Princess)\\s+(${ONE_OR_TWO})\\b`, 'g')],
  ['possessive', /\b([A-Z][a-z]{2,20})'s\b/g],
  ['said', new RegExp(`\\b(${ONE_OR_TWO})\\s+(?:said|asked|replied|answered|shouted|whispered|cried|exclaimed|nodded|smiled|laughed|sighed)\\b`, 'g')],
  ['said', new RegExp(`\\b(?:said|told|asked|called|named|met|saw|knew|loved|hated|helped)\\s+(${ONE_OR_TWO})\\b`, 'g')],
  ['org_suffix', /\b((?:[A-Z][A-Za-z]*\s+)+(?:Company|Corporation|Corp|Inc|Ltd|LLC|University|College|Institute|Foundation|Association|Party|Union|Bank|Agency|Department|Ministry|Hospital|Church))\b/g],
  ['prep_place', /\b(?:in|at|from|to|near|through|into|across)\s+([A-Z][a-z]{2,}(?:\s+[A-Z][a-z]{2,})?)\b/g],
];
const CAPITALISED_RUN = /\b[A-Z][a-z]{1,20}(?:\s+[A-Z][a-z]{1,20}){1,3}\b/g;
const SENTENCE_FIRST_WORD = /^\s*[A-Z][a-z]+\b/;
const FIRST_WORD_REACH = 6;
const ALL_CAPS = /\b[A-Z]{2,8}\b/g;
const SENTENCE = /[^.!?\r\n]+[.!?\r\n]*/g;
const TWO_WORD_NAME = /^[A-Z][a-z]{2,12}\s+[A-Z][a-z]{2,15}$/;

function sentencesOf(text) {
  return text.match(SENTENCE) ?? [text];
}

function createCandidates() {
  const candidates = new Map();
  return {
    candidates,
    record(rawName, signal) {
      const name = rawName.trim();
      if (name.length < 2 || name.length > 50 || /^[0-9]/.test(name)) return;
      if (NER_COMMON_WORDS.has(name.split(/\s+/)[0].toLowerCase())) return;
      let candidate = candidates.get(name);
      if (!candidate) {
        candidate = { count: 0, signals: {} };
        candidates.set(name, candidate);
      }
      candidate.count += 1;
      candidate.signals[signal] = (candidate.signals[signal] ?? 0) + 1;
    },
  };
}

function recordCapitalisedRuns(sentence, record) {
  const first = SENTENCE_FIRST_WORD.exec(sentence);
  const firstAt = first ? first[0].search(/\S/) : -1;
  for (const run of sentence.matchAll(CAPITALISED_RUN)) {
    if (run.index < FIRST_WORD_REACH && (!first || run.index === firstAt)) continue;
    record(run[0], 'multi_cap');
  }
}

// The entity record of one candidate, or null when no signal is strong enough.
export function classifyCandidate(name, { signals }, count) {
  const n = (signal) => signals[signal] ?? 0;
  const words = name.toLowerCase().split(/\s+/);
  const first = words[0];
  const last = words[words.length - 1];
  const multiCap = n('multi_cap');
  let person = 5 * n('title') + 4 * n('said') + 3 * n('possessive') + (NER_PERSON_TITLES.has(first) ? 3 : 0);
  const org = 5 * n('org_suffix') + 3 * n('all_caps') + (NER_ORG_SIGNALS.has(last) ? 4 : 0);
  const place = 2 * n('prep_place') + (NER_KNOWN_PLACES.has(first) || NER_KNOWN_PLACES.has(last) ? 4 : 0)
    + (NER_PLACE_SIGNALS.has(last) ? 2 : 0);
  if (person >= 3) {
    person += 0.3 * multiCap;
    if (TWO_WORD_NAME.test(name)) person += 1;
  }
  const best = Math.max(person, org, place);
  if (best < 1) return multiCap > 0 ? { name, count, type: 'OTHER', score: multiCap } : null;
  let type = 'PLACE';
  if (person >= org && person >= place) type = 'PERSON';
  else if (org >= place) type = 'ORG';
  return { name, count, type, score: best };
}

// The entities of `text` in steps: yields {} after about every SENTENCE_CHARS_PER_STEP characters
// of sentences (a PDF's text, broken at every line, has thousands of short ones, each searched for
// every signal: 100–150 ms in one go on a long manual's first 30,000 characters) and returns the list.
export function* entitySteps(text) {
  if (typeof text !== 'string' || text === '') return [];
  const { candidates, record } = createCandidates();
  let readSinceYield = 0;
  for (const sentence of sentencesOf(text)) {
    for (const [signal, pattern] of SIGNAL_PATTERNS) {
      for (const match of sentence.matchAll(pattern)) record(match[1], signal);
    }
    recordCapitalisedRuns(sentence, record);
    readSinceYield += sentence.length;
    if (readSinceYield >= SENTENCE_CHARS_PER_STEP) {
      readSinceYield = 0;
      yield {};
    }
  }
  for (const [word] of text.matchAll(ALL_CAPS)) {
    if (!NEVER_ACRONYM_NAMES.has(word)) record(word, 'all_caps');
  }

  const classified = [];
  for (const [name, candidate] of candidates) {
    if (candidate.count < 2) continue;
    const entity = classifyCandidate(name, candidate, candidate.count);
    if (entity) classified.push(entity);
  }
  const kept = classified.filter((entity) => !classified.some((other) => other.name.length > entity.name.length
    && other.name.includes(entity.name) && other.count >= 0.3 * entity.count));
  kept.sort((a, b) => b.count - a.count || b.score - a.score);
  return kept.slice(0, ENTITY_MAX);
}

// The entities of `text` at once.
export function extractEntitiesHeuristic(text) {
  const steps = entitySteps(text);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}
