// Where the reader changes how epub.js itself works: what it opens, how its rendering queue runs,
// how its frames are made, and how a section it cannot show is told. Each relies on epub.js 0.3's
// own members (the version the lock file pins).

import { svgAsXhtmlDocument } from '../../lib/reader/epub-book.js';

// epub.js parses a spine item by its extension and leaves an .svg one as text, which it then has no
// document to render from: such books never finished opening. The drawing is given a document.
export function readSvgSpineItems(book) {
  const archive = book.archive;
  if (!archive) return;
  const request = archive.request.bind(archive);
  archive.request = (url, type) => {
    if (type !== undefined || !/\.svg$/i.test(String(url).split(/[?#]/)[0])) return request(url, type);
    return request(url, 'text').then((text) => svgAsXhtmlDocument(text, { DOMParser, implementation: document.implementation }));
  };
}

// epub.js runs its rendering queue one item per animation frame: the book's opening, the start, the
// attaching and the first display waited four frames in a row before the section was even read, and
// each later display and page turn a frame or more. Taken a task apart instead, the items still let
// the page paint its whole window two or three times before the section reached its frame. Each
// item runs once the one before has settled: the queue's own steps are short, and what takes time
// (reading a file, a frame's parsing) waits for its own task anyway.
export function runQueueWithoutWaits(rendition) {
  if (rendition.q) rendition.q.tick = (run) => Promise.resolve().then(run);
}

// epub.js makes each section's frame 0 px wide and widens it once the section is laid out; the page
// lays out the frames it holds at each of its paints, and a section laid out 0 px wide meanwhile has
// a word to a line (a chapter of formulas took 50 ms longer to show). Frames are made as wide as
// the single column they show.
export function makeFramesAtWidth(rendition, container) {
  rendition.once('started', () => {
    const { manager } = rendition;
    const createView = manager.createView.bind(manager);
    manager.createView = (...args) => {
      const view = createView(...args);
      const create = view.create.bind(view);
      view.create = () => {
        const made = !view.iframe;
        const frame = create();
        if (made) frame.style.width = `${container.clientWidth}px`;
        return frame;
      };
      return view;
    };
  });
}

// epub.js reports a section it could not show only as an event, and its display never settles: the
// failure is taken from the event, so that the reader hears of it at once.
export function firstDisplay(rendition) {
  return new Promise((resolve, reject) => {
    const failed = (failure) => reject(failure instanceof Error ? failure : new Error(String(failure?.message ?? failure)));
    rendition.once('displayerror', failed);
    rendition.display().then(resolve, failed).finally(() => rendition.off('displayerror', failed));
  });
}
