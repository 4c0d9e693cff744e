// Text pages laid out ahead. Beside the viewer stand two hidden boxes of its very size, each holding
// a page built and laid out while the page has nothing else to do: the one after the page shown and
// the one before. A turn to a page held there is a swap: the box becomes the viewer (its id, its
// display) and the viewer a hidden box, so that the turn costs a paint rather than a build, a style
// and a layout of the page. A box is taken only while the key it was built under is the key of the
// page asked for (the book's pages, the page, its bar and the typography): anything else a page shows
// (marks, highlights, read-aloud's word) is drawn on it after the turn, as on a page just built.

import { guardPageLinks } from './book-links.js';

const VIEWER_ID = 'txt-viewer';
const AHEAD_CLASS = 'txt-ahead';
const AHEAD_BOXES = 2;
// Without idle callbacks, a page is prepared this long after the turn.
const IDLE_FALLBACK_MS = 60;

// What each box (the viewer too) was built under: { key, elements }, the number of elements it had
// then, so that a page that has had marks drawn into it is not taken for one just built.
const builtUnder = new WeakMap();
let preparing = null;

const viewer = () => document.getElementById(VIEWER_ID);

function aheadBoxes() {
  const shown = viewer();
  const boxes = [...document.getElementsByClassName(AHEAD_CLASS)];
  while (shown?.parentElement && boxes.length < AHEAD_BOXES) {
    const box = document.createElement('div');
    box.className = AHEAD_CLASS;
    guardPageLinks(box);
    shown.after(box);
    boxes.push(box);
  }
  return boxes;
}

// Whether `element` is a box of a page laid out ahead (hidden), not the viewer.
export const isLaidOutAhead = (element) => element.classList.contains(AHEAD_CLASS);

const elementCount = (box) => box.getElementsByTagName('*').length;

function holds(box, key) {
  const built = builtUnder.get(box);
  return built?.key === key && built.elements === elementCount(box);
}

// Records what the page just drawn into `box` was built under.
export function markBuilt(box, key) {
  builtUnder.set(box, { key, elements: elementCount(box) });
}

// Nothing outside the shown page keeps the focus or the selection once it is hidden.
function letGoOf(box) {
  if (box.contains(document.activeElement)) document.activeElement.blur();
  const selection = getSelection();
  if (selection?.rangeCount && box.contains(selection.anchorNode)) selection.removeAllRanges();
}

// The box holding the page of `key`, made the viewer; null when none holds it.
export function takePageAhead(key) {
  const shown = viewer();
  const box = shown ? aheadBoxes().find((candidate) => holds(candidate, key)) : null;
  if (!box) return null;
  letGoOf(shown);
  // The page turned from may be shown again from its top.
  if (shown.scrollTop) shown.scrollTop = 0;
  const { display } = shown.style;
  shown.removeAttribute('id');
  shown.style.display = '';
  shown.classList.add(AHEAD_CLASS);
  box.classList.remove(AHEAD_CLASS);
  box.id = VIEWER_ID;
  box.style.display = display;
  return box;
}

function whenIdle(work) {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(work);
    return () => cancelIdleCallback(id);
  }
  const id = setTimeout(work, IDLE_FALLBACK_MS);
  return () => clearTimeout(id);
}

// Prepares the `wanted` pages ({ key, build }, build answering the page's node) in the boxes, one
// page per idle moment, nearest first; what the boxes hold that is not wanted is given up.
export function prepareAhead(wanted) {
  preparing?.();
  preparing = null;
  const step = () => {
    preparing = null;
    const boxes = aheadBoxes();
    const missing = wanted.find(({ key }) => !boxes.some((box) => holds(box, key)));
    const free = boxes.find((box) => !wanted.some(({ key }) => holds(box, key)));
    if (!missing || !free) return;
    free.replaceChildren(missing.build());
    free.scrollTop = 0;
    // Laid out now, while the page is idle, not at the turn.
    void free.offsetHeight;
    markBuilt(free, missing.key);
    preparing = whenIdle(step);
  };
  preparing = whenIdle(step);
}

// No page is kept ahead (another book, or none, is opening).
export function dropPagesAhead() {
  preparing?.();
  preparing = null;
  for (const box of document.getElementsByClassName(AHEAD_CLASS)) {
    box.replaceChildren();
    builtUnder.delete(box);
  }
  const shown = viewer();
  if (shown) builtUnder.delete(shown);
}
