// The chapters other workers read whole while the analysis does the rest of its steps: reading a
// long book's chapters is most of an analysis, and its other steps, which read capped stretches of
// the book, need none of it until the end. The chapters read are given away in runs of about equal
// length, each one stretch of the whole text; two shares of a 3 MB book's chapters take about as
// long as the other steps, and the longer the book, the more they save.

import { createChapterReader } from './chapter-reader.js';
import { packChapterCounts, unpackChapterCounts } from './chapter-counts-message.js';
import { chaptersWithText, placeChapters } from './chapter-spans.js';

// Below this many characters read whole, sending the text costs about what other workers save.
export const SHARE_MIN_CHARS = 200_000;
export const HELPERS = 2;

// The share of the chapters at `places`, which follow one another.
function shareOf(fullText, placed, places) {
  const from = placed[places[0]].start;
  const to = placed[places.at(-1)].end;
  return {
    places,
    message: { text: fullText.slice(from, to), spans: places.map((i) => ({ start: placed[i].start - from, end: placed[i].end - from })) },
  };
}

// Up to `count` shares ({ places, message }) of the chapters read, for a book whose chapters lie in
// its whole text at `spans` (see locateChapters): the places of each share's chapters and the
// message that gives them (their stretch of the text, and each chapter's place in it); null when
// too little is read.
export function readingShares(fullText, chapters, spans, count = HELPERS) {
  const placed = spans ? placeChapters(fullText, chapters, spans) : null;
  if (!placed) return null;
  const read = chaptersWithText(chapters);
  const length = (i) => placed[i].end - placed[i].start;
  const total = read.reduce((sum, i) => sum + length(i), 0);
  if (total < SHARE_MIN_CHARS) return null;
  const each = total / count;
  const shares = [];
  let start = 0;
  for (let k = 0, taken = 0; k < read.length; k += 1) {
    taken += length(read[k]);
    if (taken >= each * (shares.length + 1) || k === read.length - 1) {
      shares.push(shareOf(fullText, placed, read.slice(start, k + 1)));
      start = k + 1;
    }
  }
  return shares;
}

// What a reading worker answers for a share's message, and the buffers to move with it.
export function readShare({ text, spans }) {
  const reader = createChapterReader();
  const readings = spans.map(({ start, end }) => reader.readWhole(text, start, end));
  const { packed, transfer } = packChapterCounts(readings.map(({ lemmaCounts }) => lemmaCounts));
  return { answer: { figures: readings.map(({ score, words }) => ({ score, words })), counts: packed }, transfer };
}

// The readings of the share's chapters by place, from that answer; null for an answer of another
// length, whose chapters are then read by the analysis.
export function readingsFromAnswer(places, { figures, counts }) {
  if (!Array.isArray(figures) || figures.length !== places.length) return null;
  const lemmaCounts = unpackChapterCounts(counts);
  return new Map(places.map((place, k) => [place, { ...figures[k], lemmaCounts: lemmaCounts[k] }]));
}

// Every share's readings by place, in one map: a share not read (null) leaves its chapters to the
// analysis.
export function mergeReadings(answers) {
  return new Map(answers.flatMap((readings) => (readings ? [...readings] : [])));
}
