// The analysis of one book's text, in short steps. `analysisSteps` is a generator that pauses after
// each step, so that its driver can give the page a turn in between and can stop a run that another
// one has overtaken; after the second step it hands out the word maps, at the end the result.

import { countTokens, countTokensIn, tokenize } from '../chrome/tokenize.js';
import { chaptersWithText, gapsBetween, hasText, placeChapters } from './chapter-spans.js';
import { createChapterReader, typeTokenRatio } from './chapter-reader.js';
import { lemmatize } from './lemmatize.js';
import {
  CHAPTER_MAX, CHAPTER_TEXT_CAP, ENTITY_CAP, MIN_TEXT, NLP_TEXT_CAP, SYLLABLE_SAMPLE, TEMPORAL_CAP, TOP_WORDS, TTR_SAMPLE,
} from './limits.js';
import { POS_NAMES, getPOS, isContentWord } from './parts-of-speech.js';
import { countSentences, countSyllables, readability, roundTo } from './readability.js';
import { extractThemes } from './themes.js';
import { entitySteps } from './entities.js';
import { extractFocusAreas, scoreSentiment } from './focus-and-sentiment.js';
import { extractNounPhrases, extractTemporalMarkers } from './phrases-and-times.js';
import { STOPWORDS } from './word-lists.js';

// About 15 ms of tokenising and counting on the page's engine.
const CHAPTER_CHARS_PER_STEP = 400_000;

export function isAnalysable(text) {
  return typeof text === 'string' && text.trim().length >= MIN_TEXT;
}

function contentShare(tokens) {
  return tokens.filter(isContentWord).length / Math.max(1, tokens.length);
}

// Lemma to {count, pos} for every non-stopword token, in order of first appearance, and the same
// entries ranked by count (a stable sort: equal counts keep that order).
export function wordFrequencies(tokens, lemmas) {
  const frequencies = new Map();
  tokens.forEach((token, i) => {
    if (STOPWORDS.has(token)) return;
    let entry = frequencies.get(lemmas[i]);
    if (!entry) {
      entry = { count: 0, pos: getPOS(token) };
      frequencies.set(lemmas[i], entry);
    }
    entry.count += 1;
  });
  const ranked = [...frequencies].sort((a, b) => b[1].count - a[1].count);
  return {
    wordFreqMap: new Map(ranked),
    wordRankMap: new Map(ranked.map(([lemma], i) => [lemma, i + 1])),
    ranked,
  };
}

// Syllables of the first SYLLABLE_SAMPLE tokens, scaled up to all of them.
function syllableEstimate(tokens) {
  let sum = 0;
  for (const token of tokens.slice(0, SYLLABLE_SAMPLE)) sum += countSyllables(token);
  return tokens.length > SYLLABLE_SAMPLE ? Math.round(sum * (tokens.length / SYLLABLE_SAMPLE)) : sum;
}

function posCountsOf(tokens) {
  const counts = Object.fromEntries(POS_NAMES.map((name) => [name, 0]));
  for (const token of tokens) counts[getPOS(token)] += 1;
  return counts;
}

// The figures of a chapter's first CHAPTER_TEXT_CAP characters. span: where the chapter lies in
// fullText, the book's whole text, when placeChapters placed it.
export function chapterFigure(chapter, reader = createChapterReader(), fullText = '', span = null) {
  if (span) return { title: chapter.title || '', ...reader.figure(fullText, span.start, Math.min(span.end, span.start + CHAPTER_TEXT_CAP)) };
  const own = chapter.text.slice(0, CHAPTER_TEXT_CAP).toLowerCase();
  return { title: chapter.title || '', ...reader.figure(own, 0, own.length) };
}

// fullText and chapters: the book's text and its chapter entries ({title, text}), as taken when the
// run started. wholeTextTokens: tokenize(fullText), when the caller already holds it (the book's
// shared token list). countWords: the last step also answers the whole text's word count, read in
// the same pass as the chapters' tokens where the chapters lie in the whole text. spans: where the
// chapters lie in fullText, when the caller located them (see locateChapters), or null when they
// could not be located there. readElsewhere: the
// places of chapters whose whole readings ({ score, lemmaCounts, words }, see readWhole) another
// thread may have made; before the first of them is read, the steps yield { readingsWanted } and
// take what the driver passes to next(): a Map of place to reading, or null to read them here.
// Yields { wordMaps } after step 2, { chapterWordCounts, wordCount } at the end and {} after every
// other step (the entities' sentences are searched in steps, and the whole text read in steps of
// about CHAPTER_CHARS_PER_STEP characters); returns the result.
export function* analysisSteps(fullText, chapters, { wholeTextTokens = null, countWords = false, spans, readElsewhere = new Set() } = {}) {
  const chapterList = Array.isArray(chapters) ? chapters : [];
  const text = fullText.slice(0, NLP_TEXT_CAP);
  const tokens = tokenize(text);
  const lemmas = tokens.map(lemmatize);
  yield {};

  const frequencies = wordFrequencies(tokens, lemmas);
  const uniqueWords = new Set(lemmas).size;
  yield { wordMaps: { wordFreqMap: frequencies.wordFreqMap, wordRankMap: frequencies.wordRankMap } };

  const totalTokens = tokens.length;
  const sentences = countSentences(text);
  const figures = {
    totalTokens,
    uniqueWords,
    sentences,
    avgSentLen: Math.round(totalTokens / Math.max(1, sentences)),
    ttr: roundTo(typeTokenRatio(lemmas, TTR_SAMPLE), 3),
    ld: roundTo(contentShare(tokens), 3),
    ...readability(totalTokens, sentences, syllableEstimate(tokens)),
    hapax: frequencies.ranked.filter(([, entry]) => entry.count === 1).length,
    posCounts: posCountsOf(tokens),
  };
  yield {};

  // Where the chapters lie in the whole text: every chapter reading below is then a stretch of it,
  // and the stretches between chapters complete the word count.
  const placed = chapterList.length ? placeChapters(fullText, chapterList, spans) : null;
  const spanOf = (i) => placed?.[i] ?? null;
  const reader = createChapterReader();
  const withText = chaptersWithText(chapterList);
  const chapterNLP = withText.map((i) => chapterFigure(chapterList[i], reader, fullText, spanOf(i)));
  yield {};

  const entities = yield* entitySteps(fullText.slice(0, ENTITY_CAP));
  yield {};

  const themes = extractThemes(tokens, lemmas);
  const focusAreas = extractFocusAreas(tokens);
  // Before the whole texts: chapters read elsewhere are then all that is left to wait for.
  const nounPhrases = extractNounPhrases(tokens, lemmas);
  const temporalMarkers = extractTemporalMarkers(fullText.slice(0, TEMPORAL_CAP));
  yield {};

  // The chapters' whole texts are read once, for their tone, their keyword spread and the word count.
  const read = new Set();
  let tokensCounted = 0;
  // given: the chapter's reading made elsewhere, if any.
  const readWhole = (i, given) => {
    const span = spanOf(i);
    const text = span ? fullText : chapterList[i].text.toLowerCase();
    const reading = given ?? reader.readWhole(text, span ? span.start : 0, span ? span.end : text.length);
    tokensCounted += reading.words;
    read.add(i);
    return reading;
  };
  // Undefined until the first chapter read elsewhere, then what the driver gave.
  let elsewhere;
  const spreadChapters = new Set(withText.map((i) => chapterList[i]));
  const sentimentArc = [];
  const chapterWordCounts = [];
  let readSinceYield = 0;
  for (let i = 0; i < chapterList.length && (i < CHAPTER_MAX || chapterWordCounts.length < spreadChapters.size); i += 1) {
    const chapter = chapterList[i];
    const spread = spreadChapters.has(chapter);
    let reading = null;
    if (hasText(chapter) && (i < CHAPTER_MAX || spread)) {
      if (readElsewhere.has(i) && elsewhere === undefined) elsewhere = (yield { readingsWanted: true }) ?? null;
      reading = readWhole(i, elsewhere?.get(i));
    }
    if (i < CHAPTER_MAX) sentimentArc.push({ title: chapter?.title, score: reading ? reading.score : 0 });
    if (spread) chapterWordCounts.push(reading.lemmaCounts);
    readSinceYield += hasText(chapter) ? chapter.text.length : 0;
    if (readSinceYield >= CHAPTER_CHARS_PER_STEP) {
      readSinceYield = 0;
      yield {};
    }
  }
  let wordCount = null;
  if (!chapterList.length) {
    const tokens = wholeTextTokens ?? tokenize(fullText);
    sentimentArc.push({ title: 'Full text', score: scoreSentiment(tokens) });
    wordCount = tokens.length;
  } else if (countWords && placed) {
    // The rest of the whole text: the chapters not read above and what lies between chapters.
    const rest = [...gapsBetween(placed, fullText.length), ...placed.filter((span, i) => span && !read.has(i))];
    wordCount = tokensCounted;
    for (const { start, end } of rest) {
      wordCount += countTokensIn(fullText, start, end);
      readSinceYield += end - start;
      if (readSinceYield >= CHAPTER_CHARS_PER_STEP) {
        readSinceYield = 0;
        yield {};
      }
    }
  } else if (countWords) {
    wordCount = countTokens(fullText);
  }
  yield { chapterWordCounts, ...(countWords && { wordCount }) };

  return {
    ...figures,
    topWords: frequencies.ranked.slice(0, TOP_WORDS),
    chapterNLP,
    entities,
    themes,
    focusAreas,
    sentimentArc,
    nounPhrases,
    temporalMarkers,
  };
}

function collect(shared, { wordMaps, chapterWordCounts, wordCount }) {
  Object.assign(shared, wordMaps, chapterWordCounts && { chapterWordCounts }, wordCount !== undefined && { wordCount });
}

// The whole analysis at once, for callers that need not yield: the result, the word maps, the
// per-chapter lemma counts and, when `countWords`, the whole text's word count.
export function analyseText(fullText, chapters = [], options = {}) {
  const steps = analysisSteps(fullText, chapters, options);
  const shared = {};
  for (let step = steps.next(); ; step = steps.next()) {
    if (step.done) return { result: step.value, ...shared };
    collect(shared, step.value);
  }
}

// The same, with the whole readings of the chapters at options.readElsewhere awaited from
// `readingsElsewhere()` (a promise of a Map of place to reading, or of null to read them here).
export async function analyseTextWithHelp(fullText, chapters, options, readingsElsewhere) {
  const steps = analysisSteps(fullText, chapters, options);
  const shared = {};
  let given;
  for (;;) {
    const step = steps.next(given);
    given = undefined;
    if (step.done) return { result: step.value, ...shared };
    if (step.value.readingsWanted) given = await readingsElsewhere();
    else collect(shared, step.value);
  }
}
