// Text pages in the real program: a plain text of 1,000,000 words (about 6 MB, a chapter heading
// every 5,000 words) and a DOCX of 5,000 paragraphs, each from loadFile to page 1 shown (and, when
// the analysis is there, the analysis timed apart); the heading scan and the pagination of the
// large text in the page's own engine; and a page turn in the large text beside the same turn in a
// book of 1,000 words, in one run; and a turn by the key, from the key pressed to the page painted,
// in a text of 24,000 words beside epub.js (in MiniBrowser, the same engine) turning within the one
// section it has laid out of the same text, in the same run, with the reader's turn in parts (to
// the page laid out ahead and to one built at the turn). Prints figures; asserts nothing.
//   node bench/text-pages.mjs [words] [turns]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'esbuild';
import { launch } from '../tests/e2e/lib/harness.js';
import { KEY, press } from '../tests/e2e/lib/page-helpers.js';
import { escapeXml, xhtmlDocument, XHTML, zipBook } from '../tests/fixtures/epub.mjs';
import { makeParagraphDocx, proseWords } from '../tests/fixtures/text-books.mjs';
import { epubjsInstalled, epubjsTurns } from './epubjs-in-minibrowser.mjs';
import { PAGE_TIMING_SCRIPT } from './page-timing-script.mjs';
import { median } from './process-memory.mjs';

const words = Number(process.argv[2] ?? 1_000_000);
const turns = Number(process.argv[3] ?? 200);
const CHAPTER_WORDS = 5000;
const READY_MS = 120_000;

function chapteredText(total) {
  const parts = [];
  for (let at = 0, n = 1; at < total; at += CHAPTER_WORDS, n += 1) {
    parts.push(`CHAPTER NUMBER ${'I'.repeat(1 + (n % 5))}\n\n${proseWords(Math.min(CHAPTER_WORDS, total - at), n)}\n`);
  }
  return parts.join('\n');
}

// loadFile to page 1 shown, in ms, then the analysis alone (null without one).
function openAndTime(app, path) {
  return app.asyncScript(async (filePath, timeoutMs, done) => {
    const file = await window.OrvelFiles.fromPath(filePath);
    const name = file.name;
    const started = performance.now();
    window.loadFile(file);
    const deadline = started + timeoutMs;
    while (!(state.fileName === name && state.txtPages.length && document.querySelector('#txt-viewer .txt-pg-nav')
      && !document.getElementById('loading').classList.contains('active'))) {
      if (performance.now() > deadline) return done({ failed: 'timed out' });
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    const shown = performance.now() - started;
    window.dismissSavePrompt?.();
    let analysis = null;
    if (typeof window.runNLP === 'function') {
      const before = performance.now();
      await window.runNLP();
      analysis = performance.now() - before;
    }
    done({ shown, analysis, pages: state.txtPages.length });
  }, path, READY_MS);
}

// The time of a turn from page 2 back to page 1 (a full page of 600 words in either book), each
// built, inserted and laid out: the median of five batches' means of `count / 5` turns, after a
// moment of rest, so that the collection of what the load left behind is charged to no turn. The
// engine's clock counts whole milliseconds, so the turns of a batch are timed together.
const SETTLE_MS = 2000;
const BATCHES = 5;

function timeTurns(app, count) {
  return app.asyncScript((n, batches, settleMs, done) => {
    const batch = () => {
      let spent = 0;
      for (let i = 0; i < n; i += 1) {
        window.renderTxtPage(2);
        void document.getElementById('txt-viewer').offsetHeight;
        const started = performance.now();
        window.renderTxtPage(1);
        void document.getElementById('txt-viewer').offsetHeight;
        spent += performance.now() - started;
      }
      return spent / n;
    };
    setTimeout(() => {
      const means = Array.from({ length: batches }, batch).sort((a, b) => a - b);
      done(means[Math.floor(batches / 2)]);
    }, settleMs);
  }, Math.max(1, Math.round(count / BATCHES)), BATCHES, SETTLE_MS);
}

// The pure heading scan and pagination with what they import, bundled as one script, so that it runs as it is
// in the page's engine on the open book's text.
async function textPagesScript() {
  const bundled = await build({
    stdin: {
      contents: "export { findHeadings } from './text-headings.js'; export { paginateText } from './text-pages.js';",
      resolveDir: new URL('../ui/lib/reader/', import.meta.url).pathname,
    },
    bundle: true, write: false, format: 'iife', globalName: 'textPages',
  });
  return bundled.outputFiles[0].text;
}

function timeScanAndPagination(app, source) {
  const body = `${source}
    const { findHeadings, paginateText } = textPages;
    const text = state.fullText;
    const times = { scan: [], paginate: [] };
    for (let i = 0; i < 5; i += 1) {
      let started = performance.now();
      const headings = findHeadings(text);
      times.scan.push(performance.now() - started);
      started = performance.now();
      const pages = paginateText(text);
      times.paginate.push(performance.now() - started);
      times.counts = [headings.length, pages.length];
    }
    const mid = (values) => values.sort((a, b) => a - b)[2];
    return { scan: mid(times.scan), paginate: mid(times.paginate), counts: times.counts };`;
  return app.script(body);
}

// Turns by the key: this many, each after a rest such as a reader takes (the page may prepare its
// next one meanwhile), in a text of TURN_WORDS words in paragraphs of PARAGRAPH_WORDS.
const KEY_TURNS = 30;
const TURN_REST_MS = 400;
const TURN_WORDS = 24_000;
const PARAGRAPH_WORDS = 80;

const turnParagraphs = () => Array.from({ length: TURN_WORDS / PARAGRAPH_WORDS },
  (_, k) => proseWords(PARAGRAPH_WORDS, k * PARAGRAPH_WORDS).replaceAll('\n', ' '));

// The same paragraphs as one section of an EPUB, for epub.js to lay out once and turn within.
function turnEpub(paragraphs) {
  const item = {
    id: 'c1',
    href: 'Text/chapter-1.xhtml',
    mediaType: XHTML,
    data: xhtmlDocument({ version: 3, title: 'Turns', body: paragraphs.map((text) => `<p>${escapeXml(text)}</p>`).join('\n') }),
  };
  return zipBook({
    version: 3, opfPath: 'OEBPS/content.opf', identifier: 'urn:uuid:0e5d7a52-3c41-4d0b-9a6e-7475726e7321', title: 'Turns', author: 'Bench',
    toc: [{ label: 'Turns', href: item.href, children: [] }], items: [item], spine: [item.id],
  });
}

// Presses ArrowRight KEY_TURNS times, each once the last turn has painted and a rest has passed;
// answers the times from each key to its page painted (window.turnTimes, see timeKeysToPaint).
async function pressTurns(page) {
  for (let turn = 1; turn <= KEY_TURNS; turn += 1) {
    await new Promise((rested) => setTimeout(rested, TURN_REST_MS));
    await press(page, KEY.right);
    await page.waitFor((count) => window.turnTimes.length >= count, 10_000, turn);
  }
  return page.script(() => window.turnTimes);
}

function keyTurnFigures(times) {
  const of = (key) => ({ median: median(times.map((time) => time[key])), worst: Math.max(...times.map((time) => time[key])) });
  return { painted: of('painted'), busy: of('busy'), runs: times.map(({ painted, busy }) => `${painted.toFixed(0)}/${busy.toFixed(0)}`).join(', ') };
}

// A turn's own parts, for a turn to the page laid out ahead (the next) and one to a page built at the
// turn (five on), alternated, each after a rest: the script of renderTxtPage, the style and layout it
// leaves (forced at once), and the rendering update that paints it (from the frame's callback to the
// page painted). Medians of `count` of each.
function timeTurnParts(app, count) {
  return app.asyncScript((n, restMs, done) => {
    const frame = () => new Promise((painted) => requestAnimationFrame(() => {
      const started = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => painted(performance.now() - started);
      channel.port2.postMessage(null);
    }));
    const rest = () => new Promise((rested) => setTimeout(rested, restMs));
    const mid = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    (async () => {
      const parts = { ahead: [], built: [] };
      window.renderTxtPage(1);
      for (let turn = 0; turn < 2 * n; turn += 1) {
        await rest();
        const kind = turn % 2 ? 'built' : 'ahead';
        if (state.currentPage + 5 > state.txtPages.length) {
          window.renderTxtPage(1);
          await rest();
        }
        const started = performance.now();
        window.renderTxtPage(state.currentPage + (kind === 'ahead' ? 1 : 5));
        const scripted = performance.now();
        void document.getElementById('txt-viewer').scrollHeight;
        const laidOut = performance.now();
        parts[kind].push({ script: scripted - started, layout: laidOut - scripted, paint: await frame() });
      }
      const summary = (rows) => ({ script: mid(rows.map((row) => row.script)), layout: mid(rows.map((row) => row.layout)), paint: mid(rows.map((row) => row.paint)) });
      return { ahead: summary(parts.ahead), built: summary(parts.built) };
    })().then(done);
  }, count, TURN_REST_MS);
}

const fmt = (ms) => (ms === null || ms === undefined ? '—' : `${ms.toFixed(1)} ms`);

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.loadTXT === 'function'), READY_MS);
  const large = join(app.home, 'large.txt');
  const small = join(app.home, 'small.txt');
  const docx = join(app.home, 'paragraphs.docx');
  writeFileSync(large, chapteredText(words));
  writeFileSync(small, chapteredText(1000));
  writeFileSync(docx, await makeParagraphDocx(5000, 40));
  const source = await textPagesScript();
  const paragraphs = turnParagraphs();
  const turnsTxt = join(app.home, 'turns.txt');
  const turnsEpub = join(app.home, 'turns.epub');
  writeFileSync(turnsTxt, `${paragraphs.join('\n\n')}\n`);
  writeFileSync(turnsEpub, await turnEpub(paragraphs));

  const largeOpen = await openAndTime(app, large);
  // Turns first: the scan's repeated runs leave garbage that a collection during the turns would
  // charge to them.
  const largeTurn = await timeTurns(app, turns);
  const scan = await timeScanAndPagination(app, source);
  const smallOpen = await openAndTime(app, small);
  const smallTurn = await timeTurns(app, turns);
  const docxOpen = await openAndTime(app, docx);
  const docxTurn = await timeTurns(app, turns);
  await app.script(PAGE_TIMING_SCRIPT);
  await openAndTime(app, turnsTxt);
  await app.script(() => {
    window.turnTimes = window.pageTiming.timeKeysToPaint();
  });
  const readerKeys = keyTurnFigures(await pressTurns(app));
  const reachedPage = await app.script(() => state.currentPage);
  const turnParts = await timeTurnParts(app, KEY_TURNS);
  const peer = epubjsInstalled() ? await epubjsTurns(turnsEpub, { settleMs: 1500, drive: async (browser) => ({ times: await pressTurns(browser) }) }) : null;
  const peerKeys = peer ? keyTurnFigures(peer.times) : null;

  console.log(`plain text of ${words.toLocaleString('en')} words: page 1 in ${fmt(largeOpen.shown)} (${largeOpen.pages} pages), analysis ${fmt(largeOpen.analysis)}`);
  console.log(`  heading scan ${fmt(scan.scan)} (${scan.counts[0]} headings), pagination ${fmt(scan.paginate)} (${scan.counts[1]} pages), together ${fmt(scan.scan + scan.paginate)}`);
  console.log(`DOCX of 5,000 paragraphs: page 1 in ${fmt(docxOpen.shown)} (${docxOpen.pages} pages), analysis ${fmt(docxOpen.analysis)}, a page turn ${fmt(docxTurn)}`);
  console.log(`page turn (median of ${BATCHES} batches of ${Math.round(turns / BATCHES)}): large ${fmt(largeTurn)}, 1,000 words ${fmt(smallTurn)}, ratio ${(largeTurn / smallTurn).toFixed(2)}`);
  console.log(`1,000 words: page 1 in ${fmt(smallOpen.shown)}`);
  console.log(`turn by the key (${KEY_TURNS} turns, ${TURN_REST_MS} ms apart, ${TURN_WORDS.toLocaleString('en')} words): key to painted,`
    + ' and the page\'s own work in it (the key\'s handlers and the rendering update after them, not the wait for that frame)');
  const keyLine = (name, figures, where) => console.log(`  ${name.padEnd(8)} to painted median ${fmt(figures.painted.median)} (worst ${fmt(figures.painted.worst)}),`
    + ` work median ${fmt(figures.busy.median)} (worst ${fmt(figures.busy.worst)}) ${where}; painted/work: ${figures.runs}`);
  keyLine('reader', readerKeys, `(to page ${reachedPage})`);
  const partsLine = (name, { script, layout, paint }) => `${name}: script ${fmt(script)}, style and layout ${fmt(layout)}, rendering update ${fmt(paint)}`;
  console.log(`  the reader's turn in parts (medians of ${KEY_TURNS}): ${partsLine('to the page laid out ahead', turnParts.ahead)}; ${partsLine('to a page built at the turn', turnParts.built)}`);
  if (peerKeys) {
    keyLine('epub.js', peerKeys, `(within a section of ${peer.sectionPages} pages)`);
    console.log(`  reader ÷ epub.js: to painted ${(readerKeys.painted.median / peerKeys.painted.median).toFixed(2)}×,`
      + ` work ${(readerKeys.busy.median / peerKeys.busy.median).toFixed(2)}× (target ≤ 1.0×)`);
  } else {
    console.log('  epub.js left out: MiniBrowser or the npm packages are missing');
  }
} finally {
  await app.close();
}
