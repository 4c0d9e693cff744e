// Where the reader changes how epub.js itself works: what it opens, how its rendering queue runs,
// how its frames are made, and how a section it cannot show is told. Each relies on epub.js 0.3's
// own members (the version the lock file pins).

import { svgAsXhtmlDocument } from '../../lib/reader/epub-book.js';
import { state } from '../chrome/state-record.js';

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

// A book may set a vertical writing mode on its body alone; epub.js reads the mode of the root to
// lay the section out, found it horizontal, and laid the vertical text out in a strip one character
// wide. Once a frame has loaded its document (before epub.js reads the mode), a body's vertical mode
// is carried to a horizontal root.
export function carryWritingModeToRoot(rendition) {
  rendition.once('started', () => {
    const { manager } = rendition;
    const createView = manager.createView.bind(manager);
    manager.createView = (...args) => {
      const view = createView(...args);
      const onLoad = view.onLoad.bind(view);
      view.onLoad = (event, promise) => {
        try {
          const doc = view.iframe?.contentDocument;
          const style = (element) => doc.defaultView.getComputedStyle(element).writingMode;
          const mode = doc?.body ? style(doc.body) : '';
          if (mode.startsWith('vertical') && style(doc.documentElement) === 'horizontal-tb') {
            doc.documentElement.style.setProperty('writing-mode', mode);
          }
        } catch {
          // A frame without its document is laid out as epub.js finds it.
        }
        onLoad(event, promise);
      };
      return view;
    };
  });
}

// What epub.js gives a section's document in a scrolled flow once its frame has loaded it: a
// canonical link, a viewport of the layout's width, and the body's width, side padding (a twelfth of
// the width), margin and sizing. Each change laid the section out again (a chapter of formulas 5 ms a
// time). Answers a dressing step that gives the document the same before its frame parses it, so
// that it is laid out as it will stay the first time, and epub.js's own setting changes nothing. A
// book's own viewport is left for epub.js to rewrite.
export function dressAsEpubjsWill(rendition, section) {
  const width = rendition?.manager?.layout?.width;
  return (doc) => {
    const { head, body } = doc;
    const make = (name, attributes) => {
      const element = doc.createElementNS(head.namespaceURI, name);
      for (const [attribute, value] of Object.entries(attributes)) element.setAttribute(attribute, value);
      head.append(element);
    };
    if (section?.canonical) make('link', { rel: 'canonical', href: section.canonical });
    if (!(width > 0)) return;
    if (!head.querySelector("meta[name='viewport']")) {
      make('meta', { name: 'viewport', content: `width=${width}, initial-scale=1, minimum-scale=1, maximum-scale=1, user-scalable=no` });
    }
    const declarations = { width: `${width}px`, padding: `0 ${width / 12}px`, margin: '0', 'box-sizing': 'border-box' };
    for (const [property, value] of Object.entries(declarations)) body?.style.setProperty(property, value);
  };
}

// The id of the style element in which epub.js writes a theme registered as CSS text.
export const epubjsThemeSheetId = (name) => `epubjs-inserted-css-${name}`;

// epub.js writes the selected theme's sheet into each document it shows, as new text even where the
// sheet is there already: a document dressed in that sheet before its frame parsed it was styled
// all over again just before it first showed. A sheet that already holds the theme's text is left.
export function keepDressedThemeSheets(rendition) {
  const { themes } = rendition;
  const add = themes.add.bind(themes);
  themes.add = (name, contents) => {
    const css = themes._themes?.[name]?.serialized;
    const sheet = contents?.document?.getElementById(epubjsThemeSheetId(name));
    if (css !== undefined && sheet?.textContent === css) return;
    add(name, contents);
  };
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

// The contents epub.js has shown, each with its document; none while a rendition is going away.
export function renderedContents(rendition) {
  if (!rendition) return [];
  try {
    return (rendition.getContents() ?? []).filter((contents) => contents?.document);
  } catch {
    return [];
  }
}

export function epubDocuments(rendition = state.epubRendition) {
  return renderedContents(rendition).map((contents) => contents.document);
}
