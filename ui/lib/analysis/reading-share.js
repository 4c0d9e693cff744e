// The chapters a second worker reads whole while the analysis does the rest of its steps: reading a
// long book's chapters is most of an analysis, and the other steps need none of it until the end.
// The share is the last chapters read, as one stretch of the whole text, so that the analysis
// meets them only once its own reading is done.

import { createChapterReader } from './chapter-reader.js';
import { packChapterCounts, unpackChapterCounts } from './chapter-counts-message.js';
import { chaptersWithText, placeChapters } from './chapter-spans.js';

// Below this many characters read whole, sending the text costs about what a second worker saves.
export const SHARE_MIN_CHARS = 200_000;
// The part of those characters given away: the analysis has its other steps to do meanwhile.
export const HELPER_PART = 0.65;

// { places, message } for a book whose chapters lie in its whole text at `spans` (see
// locateChapters): the places of the chapters given away, and the message that gives them (their
// stretch of the text, and each chapter's place in that stretch); null when too little is read.
export function readingShare(fullText, chapters, spans) {
  const placed = spans ? placeChapters(fullText, chapters, spans) : null;
  if (!placed) return null;
  const read = chaptersWithText(chapters);
  const length = (i) => placed[i].end - placed[i].start;
  const total = read.reduce((sum, i) => sum + length(i), 0);
  if (total < SHARE_MIN_CHARS) return null;
  let first = read.length;
  for (let taken = 0; first > 0 && taken < HELPER_PART * total; ) {
    first -= 1;
    taken += length(read[first]);
  }
  const places = read.slice(first);
  const from = placed[places[0]].start;
  const to = placed[places.at(-1)].end;
  return {
    places,
    message: { text: fullText.slice(from, to), spans: places.map((i) => ({ start: placed[i].start - from, end: placed[i].end - from })) },
  };
}

// What the second worker answers for a share's message, and the buffers to move with it.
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
