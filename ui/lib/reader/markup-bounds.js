// Bounds on a book's markup that no real book reaches, applied to its text before anything parses
// it, so that a hostile book never makes the page pay for what it would then throw away: at most
// MAX_ATTRIBUTES_PER_ELEMENT attributes on any element (the rest are left out of the text) and, for
// a book shown as one page, at most MAX_ELEMENTS_PER_PAGE elements (the text is cut before the
// element past them). Anything that looks like a start tag counts, also inside comments and scripts,
// which only brings the cut earlier.

export const MAX_ATTRIBUTES_PER_ELEMENT = 256;
// A long novel as one page holds some tens of thousands of elements.
export const MAX_ELEMENTS_PER_PAGE = 50_000;

const START_TAG = /<[A-Za-z][^\t\n\f\r />]*/g;
// One attribute, with the space or slashes before it; each match takes at least one character.
const ATTRIBUTE = /[\t\n\f\r /]*([^\t\n\f\r />][^\t\n\f\r />=]*)(?:[\t\n\f\r ]*=[\t\n\f\r ]*(?:"[^"]*"|'[^']*'|[^\t\n\f\r >]*))?/y;

// Answers { markup, elements, cut, trimmedElements }: the markup within the bounds, the elements it
// holds (as counted here), whether it was cut short, and how many elements lost attributes.
export function boundMarkup(text, { maxElements = Infinity, maxAttributes = MAX_ATTRIBUTES_PER_ELEMENT } = {}) {
  const markup = String(text ?? '');
  const kept = [];
  let keptUpTo = 0;
  let elements = 0;
  let trimmedElements = 0;
  let cutAt = -1;
  START_TAG.lastIndex = 0;
  for (let tag = START_TAG.exec(markup); tag; tag = START_TAG.exec(markup)) {
    if (elements === maxElements) {
      cutAt = tag.index;
      break;
    }
    elements += 1;
    let position = START_TAG.lastIndex;
    let attributes = 0;
    let dropFrom = -1;
    for (;;) {
      ATTRIBUTE.lastIndex = position;
      const attribute = ATTRIBUTE.exec(markup);
      if (!attribute) break;
      attributes += 1;
      if (attributes === maxAttributes + 1) dropFrom = position;
      position = ATTRIBUTE.lastIndex;
    }
    if (dropFrom >= 0) {
      kept.push(markup.slice(keptUpTo, dropFrom));
      keptUpTo = position;
      trimmedElements += 1;
    }
    START_TAG.lastIndex = position;
  }
  kept.push(markup.slice(keptUpTo, cutAt >= 0 ? cutAt : markup.length));
  return { markup: kept.join(''), elements, cut: cutAt >= 0, trimmedElements };
}
