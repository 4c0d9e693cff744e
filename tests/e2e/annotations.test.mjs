// Highlights, notes and bookmarks in the real program, on a PDF page and in an EPUB chapter: made
// from selections through the selection toolbar and the toolbar's buttons, painted where the reader
// selected them, and painted there again after the program has been closed and started again. Then
// EPUB books that try to run script or cannot be read at all.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, waitForAnalysis, waitForScript } from './lib/page-helpers.js';
import { programWithBooks } from './lib/suite-setup.js';
import { SCRIPT_FLAG } from '../fixtures/epub.mjs';
import { storySections } from '../fixtures/story.mjs';
import { HL_COLORS } from '../../ui/lib/annotations/highlight-records.js';
import { HL_BG_EPUB_MAP } from '../../ui/lib/annotations/mark-css.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of annotations: ${skip}\n`);

// MuPDF's wasm is compiled in the page before the first book opens.
const FIRST_BOOK_TIMEOUT_MS = 40_000;
const ENTER = '\uE007';

// The section on whose page, in both books, every mark is made: the title page is page 1 of the
// PDF and spine item 1 of the EPUB, and each section is one page after it.
const SECTION_PAGE = storySections().findIndex((section) => section.title === 'What Tobias Knew') + 2;

// One highlight of each colour: the second of two occurrences, a phrase running from one paragraph
// into the next, a plain one, and one whose words recur on the page before (PREVIOUS_PAGE); then a
// note and a bookmark.
const HIGHLIGHTS = [
  { color: 'yellow', phrase: 'blinked three times', occurrence: 1 },
  { color: 'teal', phrase: 'from the north reef? Maren asked what he meant', occurrence: 0 },
  { color: 'rose', phrase: 'a careful keeper but a lonely one', occurrence: 0 },
  { color: 'blue', phrase: 'Tobias said', occurrence: 0 },
];
const PREVIOUS_PAGE = { page: SECTION_PAGE - 1, text: 'You have her look' };
const NOTE = { phrase: 'a small green light far out on the reef', occurrence: 0, note: 'watch the north reef' };
const BOOKMARK_LABEL = 'Tobias and the green light';

const BOOKS = [
  { kind: 'pdf', name: 'outline.pdf', fill: (color) => HL_COLORS[color].bg },
  { kind: 'epub', name: 'epub3.epub', fill: (color) => HL_BG_EPUB_MAP[color] },
];

// Test helpers in the page: where a book's text is, a reader's selection of the n-th occurrence of a
// phrase there (ending with the mouse button's release), and what the marks of each highlight cover.
function installPageHelpers() {
  const textOf = (root) => {
    const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const nodes = [];
    let raw = '';
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('script, style')) continue;
      nodes.push({ node, start: raw.length });
      raw += node.data;
    }
    return { nodes, raw };
  };
  // Words of the phrase with any white space, or none, between them (element boundaries).
  const pattern = (phrase) => new RegExp(phrase.trim().split(/\s+/).map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\\s*'), 'gi');
  const pointAt = ({ nodes }, offset, end) => {
    const index = nodes.findLastIndex((entry) => (end ? entry.start < offset : entry.start <= offset));
    return [nodes[index].node, offset - nodes[index].start];
  };
  window.__annotations = {
    root(where) {
      if (where.kind === 'pdf') return document.querySelector(`.pdf-page-wrap .textLayer[data-page="${where.page}"]`);
      return document.querySelector('#epub-container iframe')?.contentDocument?.body ?? null;
    },
    select(where, phrase, occurrence) {
      const root = this.root(where);
      const text = textOf(root);
      const match = [...text.raw.matchAll(pattern(phrase))][occurrence];
      if (!match) return false;
      const doc = root.ownerDocument;
      const range = doc.createRange();
      range.setStart(...pointAt(text, match.index, false));
      range.setEnd(...pointAt(text, match.index + match[0].length, true));
      const selection = doc.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const box = range.getBoundingClientRect();
      range.startContainer.parentElement.dispatchEvent(new doc.defaultView.MouseEvent('mouseup', {
        bubbles: true, clientX: box.right, clientY: box.bottom,
      }));
      return true;
    },
    // For each highlight id with marks under the root: the text its marks cover, how many
    // occurrences of the phrase come before its first mark, and its marks' fill.
    marks(where, phrases) {
      const root = this.root(where);
      if (!root) return null;
      const text = textOf(root);
      const found = {};
      for (const mark of root.querySelectorAll('mark[data-orvel-hl]')) {
        const id = mark.getAttribute('data-orvel-hl');
        const entry = found[id] ??= { text: '', fills: [], start: null };
        entry.text += mark.textContent;
        entry.fills.push(mark.style.getPropertyValue('background-color'));
        if (entry.start === null) {
          const first = text.nodes.find(({ node }) => mark.contains(node));
          entry.start = first ? first.start : null;
        }
      }
      for (const entry of Object.values(found)) {
        const phrase = phrases.find((p) => pattern(p).test(entry.text.replace(/\s+/g, ' ')));
        entry.phrase = phrase ?? null;
        entry.before = phrase ? [...text.raw.matchAll(pattern(phrase))].filter((m) => m.index < entry.start).length : null;
        entry.fills = [...new Set(entry.fills.map((fill) => fill.replace(/\s+/g, '')))];
        delete entry.start;
      }
      return found;
    },
  };
}

// Opens the page and waits until its settings are read and it can take a book.
const READER_NEEDS = { needs: ['loadFile'], timeoutMs: FIRST_BOOK_TIMEOUT_MS };

// Waits until the book shows the page of `where` with the text on it.
function waitForPageText(app, where, text) {
  return waitForScript(app, (place, phrase) => {
    const root = window.__annotations.root(place);
    return state.currentPage === place.page && root && root.textContent.replace(/\s+/g, ' ').includes(phrase);
  }, [where, text]);
}

// Opens a book, turns down the offer to save it, and shows the page every mark is made on.
async function openAtSection(app, book, path, timeoutMs = 20_000) {
  await openPath(app, path);
  await waitForScript(app, (name, kind) => state.fileName === name && state.fileType === kind
    && !document.getElementById('loading').classList.contains('active')
    && (kind === 'pdf' ? Boolean(document.querySelector('.pdf-page-wrap .textLayer')) : state.chapterTexts.length > 0),
  [book.name, book.kind], timeoutMs);
  await waitForAnalysis(app, timeoutMs);
  await new Promise((r) => setTimeout(r, 300));
  await app.script(() => window.dismissSavePrompt?.());
  await app.script((page) => window.goToPage(page), SECTION_PAGE);
  const where = { kind: book.kind, page: SECTION_PAGE };
  await waitForPageText(app, where, 'Old men see things');
  return where;
}

async function selectPhrase(app, where, phrase, occurrence) {
  assert.equal(await app.script((place, text, n) => window.__annotations.select(place, text, n), where, phrase, occurrence), true, `"${phrase}" #${occurrence} is not on the page`);
  await waitForScript(app, () => document.getElementById('sel-toolbar').classList.contains('visible'), []);
}

async function typeIntoInlineInput(app, text) {
  await waitForScript(app, () => Boolean(document.querySelector('#inline-input-dialog input')), []);
  await app.session.sendKeys(await app.session.findElement('#inline-input-dialog input'), text + ENTER);
  await waitForScript(app, () => !document.getElementById('inline-input-dialog'), []);
}

function expectedMarks(book) {
  return [...HIGHLIGHTS.map(({ color, phrase, occurrence }) => ({ phrase, before: occurrence, fills: [book.fill(color)] })),
    { phrase: NOTE.phrase, before: NOTE.occurrence, fills: [book.fill('yellow')] }]
    .map((mark) => ({ ...mark, fills: mark.fills.map((fill) => fill.replace(/\s+/g, '')) }))
    .sort((a, b) => a.phrase.localeCompare(b.phrase));
}

// Waits until every highlight of the open book has its marks, and answers them by phrase.
async function paintedMarks(app, where) {
  const phrases = [...HIGHLIGHTS.map((h) => h.phrase), NOTE.phrase];
  const marks = await waitForScript(app, (place, all) => {
    const found = window.__annotations.marks(place, all);
    return found && Object.keys(found).length >= all.length ? found : null;
  }, [where, phrases]);
  return Object.values(marks)
    .map(({ phrase, before, fills }) => ({ phrase, before, fills }))
    .sort((a, b) => String(a.phrase).localeCompare(String(b.phrase)));
}

function bookState(app) {
  return app.script(() => ({
    key: window.getCurrentBookKey(),
    highlights: state.highlights.map(({ bookKey, text, color, page, note, occurrence }) => ({ bookKey, text, color, page, note, occurrence })),
    bookmarks: state.bookmarks.map(({ bookKey, label, page, fileType }) => ({ bookKey, label, page, fileType })),
    listed: [...document.querySelectorAll('#bm-list .bm-item')].map((row) => [row.querySelector('.bm-label').textContent, row.querySelector('.bm-meta').textContent]),
  }));
}

describe('highlights, a note and a bookmark on a PDF page and in an EPUB chapter', { skip }, () => {
  const run = programWithBooks(READER_NEEDS);
  before(() => run.app.script(installPageHelpers));
  const made = {};

  for (const book of BOOKS) {
    it(`marks the selected places of the ${book.kind.toUpperCase()} in each colour, with a note and a bookmark`, async () => {
      const where = await openAtSection(run.app, book, run.books[book.name], FIRST_BOOK_TIMEOUT_MS);
      for (const { color, phrase, occurrence } of HIGHLIGHTS) {
        await selectPhrase(run.app, where, phrase, occurrence);
        await click(run.app, `#sel-toolbar .sel-btn[data-color="${color}"]`);
        await waitForScript(run.app, (text) => state.highlights.some((h) => h.text.replace(/\s+/g, '') === text.replace(/\s+/g, '')), [phrase]);
        // Each highlight asks for its tags; the prompt would lie over the next selection's toolbar.
        await waitForScript(run.app, () => document.getElementById('tag-prompt').classList.contains('open'), []);
        await run.app.script(() => window.dismissTagPrompt());
      }
      await selectPhrase(run.app, where, NOTE.phrase, NOTE.occurrence);
      await click(run.app, '#sel-toolbar .sel-note');
      await typeIntoInlineInput(run.app, NOTE.note);
      await click(run.app, '#hl-btn-mark');
      await typeIntoInlineInput(run.app, BOOKMARK_LABEL);

      assert.deepEqual(await paintedMarks(run.app, where), expectedMarks(book));
      const { key, highlights, bookmarks, listed } = await bookState(run.app);
      const own = highlights.filter((h) => h.bookKey === key);
      assert.match(key, /^[0-9a-f]{16}$/, 'the records carry the content hash');
      assert.deepEqual(own.map(({ color, page, note, occurrence }) => ({ color, page, note, occurrence })), [
        ...HIGHLIGHTS.map(({ color, occurrence }) => ({ color, page: SECTION_PAGE, note: '', occurrence })),
        { color: 'yellow', page: SECTION_PAGE, note: NOTE.note, occurrence: NOTE.occurrence },
      ]);
      assert.deepEqual(bookmarks.filter((b) => b.bookKey === key), [{ bookKey: key, label: BOOKMARK_LABEL, page: SECTION_PAGE, fileType: book.kind }]);
      assert.deepEqual(listed, [[BOOKMARK_LABEL, `Page ${SECTION_PAGE}`]]);
      made[book.kind] = { key, count: own.length };
    });
  }

  it('gives every record its own id', async () => {
    const ids = await run.app.script(() => [...state.highlights, ...state.bookmarks].map((record) => record.id));
    assert.equal(ids.length, 12);
    assert.equal(new Set(ids).size, ids.length);
  });

  describe('after the program has been closed and started again', () => {
    let second;
    reportFailures(() => second);

    before(async () => {
      await run.app.close();
      second = await launch({ home: run.app.home });
      await openReader(second, READER_NEEDS);
      await second.script(installPageHelpers);
    });
    after(() => second?.close());

    for (const book of BOOKS) {
      it(`paints every mark of the ${book.kind.toUpperCase()} again in its place and lists its bookmark`, async (t) => {
        if (!made[book.kind]) return t.skip('nothing was marked in the first run');
        const where = await openAtSection(second, book, run.books[book.name], FIRST_BOOK_TIMEOUT_MS);
        assert.deepEqual(await paintedMarks(second, where), expectedMarks(book));
        const { key, highlights, listed } = await bookState(second);
        assert.equal(key, made[book.kind].key);
        assert.equal(highlights.filter((h) => h.bookKey === key && h.note === NOTE.note).length, 1);
        assert.deepEqual(listed, [[BOOKMARK_LABEL, `Page ${SECTION_PAGE}`]]);

        // The page before holds "Tobias said" too, and shows no mark of this page's highlight.
        await second.script((page) => window.goToPage(page), PREVIOUS_PAGE.page);
        const before = { kind: book.kind, page: PREVIOUS_PAGE.page };
        await waitForPageText(second, before, PREVIOUS_PAGE.text);
        await new Promise((r) => setTimeout(r, 1000));
        assert.deepEqual(await second.script((place) => window.__annotations.marks(place, []), before), {});
      });
    }
  });
});

describe('EPUB books that try to run script or cannot be read', { skip }, () => {
  const run = programWithBooks(READER_NEEDS);

  // Every window a book's script could have reached: the page's, and every frame's, nested ones too.
  function flags() {
    return run.app.script((flag) => {
      const windows = [window];
      for (let i = 0; i < windows.length; i += 1) {
        for (const frame of windows[i].document.querySelectorAll('iframe')) {
          if (frame.contentWindow) windows.push(frame.contentWindow);
        }
      }
      return { frames: windows.length - 1, values: windows.map((w) => w[flag] ?? null), top: window.location.href };
    }, SCRIPT_FLAG);
  }

  it('runs none of the scripted book\'s scripts, handlers, frames or script links, and follows no link out of the reader', async () => {
    const logBefore = run.app.log().length;
    await openPath(run.app, run.books['scripted.epub']);
    await waitForScript(run.app, () => state.fileType === 'epub' && state.chapterTexts.length === 2
      && Boolean(document.querySelector('#epub-container iframe')?.contentDocument?.getElementById('script-link')), [], FIRST_BOOK_TIMEOUT_MS);
    await new Promise((r) => setTimeout(r, 1000));

    const shown = await run.app.script(() => {
      const frame = document.querySelector('#epub-container iframe');
      const doc = frame.contentDocument;
      return {
        sandbox: frame.getAttribute('sandbox'),
        scripts: doc.querySelectorAll('script').length,
        frames: doc.querySelectorAll('iframe, object, embed').length,
        handlers: [...doc.querySelectorAll('*')].flatMap((el) => [...el.attributes].map((a) => a.name)).filter((name) => name.startsWith('on')),
        scriptLink: doc.getElementById('script-link').getAttribute('href'),
        text: doc.body.textContent.includes('Maren Holt woke before the gulls'),
      };
    });
    assert.deepEqual(shown, { sandbox: 'allow-same-origin allow-scripts', scripts: 0, frames: 0, handlers: [], scriptLink: null, text: true });
    assert.deepEqual(await flags(), { frames: 1, values: [null, null], top: 'orvel://app/index.html' });
    // The cleaning left nothing for the page's policy to refuse.
    assert.doesNotMatch(run.app.log().slice(logBefore), /Blocked script execution|Refused to/);

    // Script that got past the cleaning would still be refused by the policy the frame inherits.
    await run.app.script((flag) => {
      const doc = document.querySelector('#epub-container iframe').contentDocument;
      const script = doc.createElement('script');
      script.textContent = `parent.${flag} = 'slipped-script';`;
      doc.head.append(script);
      const target = doc.createElement('p');
      target.setAttribute('onclick', `parent.${flag} = 'slipped-handler';`);
      doc.body.append(target);
      target.click();
    }, SCRIPT_FLAG);
    assert.deepEqual(await flags(), { frames: 1, values: [null, null], top: 'orvel://app/index.html' });

    // The links, as a reader's click would follow them.
    await run.app.script(() => document.querySelector('#epub-container iframe').contentDocument.getElementById('script-link').click());
    await run.app.script(() => {
      const doc = document.querySelector('#epub-container iframe').contentDocument;
      const away = doc.createElement('a');
      away.href = 'orvel://app/index.html?left';
      away.target = '_top';
      away.textContent = 'away';
      doc.body.append(away);
      away.click();
    });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await flags(), { frames: 1, values: [null, null], top: 'orvel://app/index.html' });
    assert.equal(await run.app.script(() => document.querySelector('#epub-container iframe').contentWindow.location.href), 'about:srcdoc');

    // An in-book link goes to its chapter through the reader.
    await run.app.script(() => document.querySelector('#epub-container iframe').contentDocument.getElementById('next-chapter').click());
    await waitForScript(run.app, () => state.currentPage === 2, []);
    assert.deepEqual(await flags(), { frames: 1, values: [null, null], top: 'orvel://app/index.html' });
    assert.doesNotMatch(run.app.log().slice(logBefore), /initiate navigation/);
  });

  for (const [name, message] of [
    ['truncated.epub', 'EPUB error: not a ZIP archive'],
    ['no-container.epub', 'EPUB error: File not found in the epub: /META-INF/container.xml'],
    // At once: the section's failure is not left for the display's time-out to find.
    ['missing-section.epub', 'EPUB error: File not found in the epub: /OEBPS/gone.xhtml'],
  ]) {
    it(`shows "${message}" and the drop zone for ${name}`, async () => {
      // The toast of the book before is put away first.
      await run.app.script(() => {
        const toast = document.getElementById('notif');
        toast.classList.remove('show');
        toast.textContent = '';
      });
      await openPath(run.app, run.books[name]);
      const seen = await waitForScript(run.app, () => {
        const toast = document.getElementById('notif');
        return toast.classList.contains('show') && toast.textContent.startsWith('EPUB') && {
          toast: toast.textContent,
          dropZone: !document.getElementById('drop-zone').classList.contains('hidden'),
          loading: document.getElementById('loading').classList.contains('active'),
          rendition: state.epubRendition !== null,
        };
      }, [], 30_000);
      assert.deepEqual(seen, { toast: message, dropZone: true, loading: false, rendition: false });
    });
  }
});
