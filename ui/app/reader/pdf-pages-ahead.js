// The pages a reader is likely to turn to next, drawn while the page is idle after a turn: the image
// and the text layer's runs, the MuPDF and fitting work of a turn (most of its own time on a
// text-heavy page), so that the turn itself only puts them on screen. What is painted over a page
// (highlights, search marks) is added when it is shown, so a page drawn ahead is never out of date.
//
// A drawing is made for a document at a zoom and a screen density ({ doc, zoom, density }); a page
// drawn for another is never shown.

import { nextFrame, nextTask } from '../chrome/yield-to-page.js';

// A turn forward, in single or spread mode; a jump elsewhere finds nothing ready.
const KEPT_PAGES = 2;

let kept = new Map();
let keptFor = null;
let planned = 0;

export const sameDrawing = (a, b) => a !== null && b !== null && a.doc === b.doc && a.zoom === b.zoom && a.density === b.density;

// Drops every page drawn ahead (their book is gone, or a new one is starting).
export function forgetPagesAhead() {
  kept = new Map();
  keptFor = null;
  planned += 1;
}

// Page `number` drawn ahead for `drawing`, taken out of the store; null when there is none.
export function takePageAhead(drawing, number) {
  const prepared = sameDrawing(keptFor, drawing) ? kept.get(number) : undefined;
  kept.delete(number);
  return prepared ?? null;
}

// Once the pages now on screen are painted, draws `numbers` for `drawing` with `prepare(number)`
// (answering the page's drawing, or null), one a task, unless a later call has planned others
// meanwhile. Pages kept for another drawing, or not among `numbers`, are let go.
export async function drawPagesAhead(drawing, numbers, prepare) {
  const plan = ++planned;
  const wanted = numbers.slice(0, KEPT_PAGES);
  if (!sameDrawing(keptFor, drawing)) kept = new Map();
  keptFor = drawing;
  for (const number of kept.keys()) if (!wanted.includes(number)) kept.delete(number);
  await nextFrame();
  for (const number of wanted) {
    await nextTask();
    if (plan !== planned) return;
    if (kept.has(number)) continue;
    const prepared = prepare(number);
    if (prepared) kept.set(number, prepared);
  }
}
