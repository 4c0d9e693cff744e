// Analyses a book's text off the page's thread, so that a long book's analysis never holds up its
// page turns. The page sends { text, chapters, spans, countWords } for each analysis (the chapters
// found in the text come as their places in it, see chaptersAsSpans); the worker answers { started }
// at once, then { outcome: what analyseText answers, with the whole text's word count when asked
// for it and the chapters' lemma counts packed (see packChapterCounts) }, or { failed }. One worker
// serves analysis after analysis; made ahead of the first, it analyses a made-up book meanwhile,
// which compiles its code. A long book's chapters are read whole by workers of its own (see
// readingShares) while this one does the rest; the chapters of one that fails are read here.
import { analyseText, analyseTextWithHelp } from '../lib/analysis/analyse-text.js';
import { packChapterCounts } from '../lib/analysis/chapter-counts-message.js';
import { chaptersFromSpans } from '../lib/analysis/chapter-spans.js';
import { HELPERS, mergeReadings, readingShares, readingsFromAnswer } from '../lib/analysis/reading-share.js';
import { warmUpBook } from '../lib/analysis/warm-up-book.js';

const HELPER_URL = '/assets/chapter-reading-worker.js';
// Far longer than any share takes; a helper that has not answered by then is let go.
const HELPER_WAIT_MS = 20_000;

// The chapter-reading workers by place: undefined until made (again), null where none can be made.
const helpers = [];
let asked = 0;

function helperWorker(place) {
  if (helpers[place] === undefined) {
    try {
      helpers[place] = typeof Worker === 'function' ? new Worker(HELPER_URL, { type: 'module' }) : null;
    } catch {
      helpers[place] = null;
    }
  }
  return helpers[place];
}

function letHelperGo(worker) {
  worker.terminate();
  const place = helpers.indexOf(worker);
  if (place >= 0) helpers[place] = undefined;
}

// A promise of the share's readings by place, or of null when the helper failed (its chapters are
// then read here); null when there is no helper.
function askHelper(worker, share) {
  if (!worker) return null;
  asked += 1;
  const id = asked;
  return new Promise((resolve) => {
    const end = (readings) => {
      clearTimeout(timer);
      worker.onmessage = null;
      worker.onerror = null;
      worker.onmessageerror = null;
      resolve(readings);
    };
    const fail = () => {
      letHelperGo(worker);
      end(null);
    };
    const timer = setTimeout(fail, HELPER_WAIT_MS);
    worker.onmessage = ({ data }) => {
      if (data.id === id) end(data.failed ? null : readingsFromAnswer(share.places, data));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      fail();
    };
    worker.onmessageerror = fail;
    worker.postMessage({ id, share: share.message });
  });
}

function analyse(text, chapters, { countWords, spans }) {
  const shares = readingShares(text, chapters, spans) ?? [];
  const asking = shares.map((share, place) => askHelper(helperWorker(place), share));
  if (!asking.some(Boolean)) return analyseText(text, chapters, { countWords, spans });
  const readings = Promise.all(asking).then(mergeReadings);
  const readElsewhere = new Set(shares.flatMap(({ places }, place) => (asking[place] ? places : [])));
  return analyseTextWithHelp(text, chapters, { countWords, spans, readElsewhere }, () => readings);
}

self.onmessage = async ({ data: { text, chapters, spans, countWords } }) => {
  self.postMessage({ started: true });
  try {
    const { chapterWordCounts, ...outcome } = await analyse(text, chaptersFromSpans(text, { chapters, spans }), { countWords, spans });
    const { packed, transfer } = packChapterCounts(chapterWordCounts);
    self.postMessage({ outcome: { ...outcome, chapterWordCounts: packed } }, transfer);
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};

// The page makes the worker as an analysis starts its delay, long enough for this.
setTimeout(() => {
  for (let place = 0; place < HELPERS; place += 1) helperWorker(place);
  const book = warmUpBook();
  try {
    analyseText(book.text, book.chapters, { countWords: true });
  } catch {
    // A worker that cannot analyse the made-up book says so when it analyses the real one.
  }
}, 0);
