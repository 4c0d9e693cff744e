// The notes tab in the real program: the open book's highlights listed newest first with their
// notes and tags, the colour filter, the tag prompt, the margin marks of a PDF page and of the text
// pages, a notes item that goes to its place in a PDF, an EPUB and a text book, and the colour-label
// editor that borrows the export dialog's box and gives it back whole.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { ORVEL_BINARY } from './lib/harness.js';
import { openTextBook, waitForScript } from './lib/page-helpers.js';
import { openSettledBook, programWithBooks } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the notes tab: ${skip}\n`);

const FIRST_BOOK_TIMEOUT_MS = 40_000;
const ENTER = '\uE007';

const READER_NEEDS = { needs: ['loadFile'], timeoutMs: FIRST_BOOK_TIMEOUT_MS };

const openBook = (app, path, kind) => openSettledBook(app, path, { kind, timeoutMs: FIRST_BOOK_TIMEOUT_MS });

// Adds records to the open book as the toolbar would, and answers their ids.
function addRecords(app, highlights, bookmarks = []) {
  return app.script((hls, bms) => {
    const bookKey = window.getCurrentBookKey();
    const ids = [];
    let id = Date.now();
    for (const fields of hls) {
      id += 1;
      ids.push(id);
      state.highlights.push({ id, bookKey, note: '', tags: [], epubHref: null, occurrence: null, ts: '2024-03-05T12:00:00.000Z', ...fields });
    }
    for (const fields of bms) {
      id += 1;
      state.bookmarks.push({ id, bookKey, label: 'Mark', fileType: state.fileType, epubHref: null, ts: new Date().toISOString(), ...fields });
    }
    window.persist();
    window.renderNotesPanel();
    window.switchPTab('notes');
    return ids;
  }, highlights, bookmarks);
}

function notesItems(app) {
  return app.script(() => [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => ({
    id: item.dataset.id,
    text: item.querySelector('.hl-text').textContent,
    meta: item.querySelector('.hl-meta').textContent,
    tags: [...item.querySelectorAll('.hl-tag-chip')].map((chip) => chip.textContent),
  })));
}

function clickNoteItem(app, id) {
  return app.script((hlId) => document.querySelector(`#notes-list .hl-note-item[data-id="${hlId}"] .hl-text`).click(), String(id));
}

describe('the notes tab, tags, margin marks and the jump to a highlight', { skip }, () => {
  const run = programWithBooks(READER_NEEDS);

  it('lists a PDF\'s highlights with note and tags, filters them, tags one and marks its page\'s margin', async () => {
    await openBook(run.app, run.books['pages-5.pdf'], 'pdf');
    const long = 'x'.repeat(200);
    const [plain, noted, later] = await addRecords(run.app, [
      { text: long, color: 'yellow', page: 2 },
      { text: 'a noted passage', color: 'teal', page: 2, note: 'see <b>this</b>', tags: ['irony'] },
      { text: 'on page four', color: 'constructor', page: 4 },
    ], [{ page: 2 }]);

    assert.deepEqual(await notesItems(run.app), [
      { id: String(later), text: '\u201con page four\u201d', meta: 'Page 4 \u00b7 Mar 5', tags: [] },
      { id: String(noted), text: '\u201ca noted passage\u201d', meta: 'Page 2 \u00b7 Mar 5 \u00b7 see <b>this</b>', tags: ['#irony'] },
      { id: String(plain), text: `\u201c${'x'.repeat(180)}\u2026\u201d`, meta: 'Page 2 \u00b7 Mar 5', tags: [] },
    ]);
    // An unknown colour draws as yellow.
    assert.equal(await run.app.script((id) => document.querySelector(`.hl-note-item[data-id="${id}"]`).style.borderLeftColor, String(later)), 'rgb(184, 134, 11)');

    await run.app.script(() => document.querySelector('.note-filter-btn[data-filter="rose"]').click());
    assert.equal(await run.app.script(() => document.getElementById('notes-list').textContent), 'No annotations yet. Select text to highlight.');
    await run.app.script(() => document.querySelector('.note-filter-btn[data-filter="yellow"]').click());
    assert.deepEqual((await notesItems(run.app)).map((item) => item.id), [String(later), String(plain)]);
    await run.app.script(() => document.querySelector('.note-filter-btn[data-filter="all"]').click());

    // The tag prompt: a typed tag is cleaned, a repeat changes nothing, a removed tag is still suggested.
    await run.app.script(() => localStorage.setItem('orvel_all_tags', '{"not":"a list"}'));
    await run.app.script((id) => document.querySelector(`.hl-note-item[data-id="${id}"] .hl-add-tag`).click(), String(plain));
    await waitForScript(run.app, () => document.getElementById('tag-prompt').classList.contains('open') && document.activeElement?.id === 'tag-input', []);
    const input = await run.app.session.findElement('#tag-input');
    await run.app.session.sendKeys(input, `Metaphor, Irony!${ENTER}`);
    const prompt = await run.app.script(() => ({
      chips: [...document.querySelectorAll('#tag-chips .tag-chip')].map((chip) => chip.firstChild.textContent),
      suggested: [...document.querySelectorAll('#tag-autocomplete .tag-suggest')].map((chip) => chip.textContent),
      all: JSON.parse(localStorage.getItem('orvel_all_tags')),
    }));
    assert.deepEqual(prompt, { chips: ['#metaphorirony'], suggested: ['#irony'], all: ['irony', 'metaphorirony'] });
    await run.app.session.sendKeys(input, `!!!${ENTER}`);
    assert.deepEqual(await run.app.script((id) => state.highlights.find((h) => h.id === id).tags, plain), ['metaphorirony']);
    await run.app.script(() => { document.getElementById('tag-input').value = ''; window.renderTagSuggestions(''); });
    await run.app.script(() => document.querySelector('#tag-autocomplete .tag-suggest').click());
    await run.app.script(() => document.querySelector('#tag-chips .tag-chip .tag-chip-del').click());
    const afterRemoval = await run.app.script((id) => ({
      tags: state.highlights.find((h) => h.id === id).tags,
      suggested: [...document.querySelectorAll('#tag-autocomplete .tag-suggest')].map((chip) => chip.textContent),
    }), plain);
    assert.deepEqual(afterRemoval, { tags: ['irony'], suggested: [] });
    await run.app.script(() => window.renderTagSuggestions(''));
    assert.deepEqual(await run.app.script(() => [...document.querySelectorAll('#tag-autocomplete .tag-suggest')].map((c) => c.textContent)), ['#metaphorirony']);
    await run.app.session.sendKeys(input, '\uE00C');
    await waitForScript(run.app, () => !document.getElementById('tag-prompt').classList.contains('open') && window._tagTargetId === null, []);
    assert.deepEqual((await notesItems(run.app)).find((item) => item.id === String(plain)).tags, ['#irony']);

    // Margin marks of page 2.
    await run.app.script(() => window.goToPage(2));
    const glyphs = await waitForScript(run.app, () => {
      const column = document.querySelector('.pdf-page-wrap[data-page="2"] .margin-mark-col');
      return column && [...column.children].map((glyph) => [glyph.textContent, glyph.style.top, glyph.title, glyph.className]);
    }, []);
    assert.deepEqual(glyphs, [
      ['\u25cf', '8px', '2 highlights', 'margin-glyph margin-glyph-hl'],
      ['\u270e', '20px', '1 note', 'margin-glyph margin-glyph-note'],
      ['\u2756', '32px', 'Bookmark', 'margin-glyph margin-glyph-bm'],
    ]);

    // A notes item goes to its page.
    await clickNoteItem(run.app, later);
    await waitForScript(run.app, () => state.currentPage === 4 && Boolean(document.querySelector('.pdf-page-wrap[data-page="4"]')), []);
  });

  it('lends the export dialog\'s box to the label editor and gets it back whole; an empty field restores the default', async () => {
    // The export dialog's own nodes, one of them with a listener, must come back as the same nodes.
    await run.app.script(() => {
      const box = document.querySelector('#export-modal .modal-box');
      window.__exportNodes = [...box.childNodes];
      window.__planted = document.getElementById('export-modal-title');
      window.__planted.addEventListener('click', () => { window.__plantedClicks = (window.__plantedClicks ?? 0) + 1; });
    });
    await run.app.script(() => { window.openHlLabelEditor(); window.openHlLabelEditor(); });
    const editor = await run.app.script(() => ({
      open: document.getElementById('export-modal').classList.contains('open'),
      inputs: [...document.querySelectorAll('#export-modal .hl-label-input')].map((i) => [i.dataset.key, i.value, i.placeholder, i.maxLength]),
      planted: document.body.contains(window.__planted),
    }));
    assert.deepEqual(editor, {
      open: true,
      inputs: [['yellow', 'Key idea', 'Color 1', 24], ['teal', 'Evidence', 'Color 2', 24], ['rose', 'Question', 'Color 3', 24], ['blue', 'Vocab', 'Color 4', 24]],
      planted: false,
    });
    await run.app.script(() => [...document.querySelectorAll('#export-modal button')].find((b) => b.textContent === 'Cancel').click());
    const restored = await run.app.script(() => {
      const box = document.querySelector('#export-modal .modal-box');
      window.__planted.click();
      const whole = box.childNodes.length === window.__exportNodes.length && window.__exportNodes.every((node, i) => box.childNodes[i] === node);
      return { open: document.getElementById('export-modal').classList.contains('open'), whole, clicks: window.__plantedClicks };
    });
    assert.deepEqual(restored, { open: false, whole: true, clicks: 1 });

    await run.app.script(() => {
      window.openHlLabelEditor();
      const inputs = document.querySelectorAll('#export-modal .hl-label-input');
      inputs[0].value = '   ';
      inputs[1].value = 'Proof & <i>';
      [...document.querySelectorAll('#export-modal button')].find((b) => b.textContent === 'Save labels').click();
    });
    const saved = await run.app.script(() => ({
      stored: JSON.parse(localStorage.getItem('orvel_hl_labels')),
      toolbar: document.getElementById('hl-label-teal').textContent,
      tip: document.getElementById('hl-btn-teal').getAttribute('data-tip'),
      selection: document.getElementById('sel-label-teal').textContent,
      whole: window.__exportNodes.every((node, i) => document.querySelector('#export-modal .modal-box').childNodes[i] === node),
    }));
    assert.deepEqual(saved, {
      stored: { yellow: 'Key idea', teal: 'Proof & <i>', rose: 'Question', blue: 'Vocab' },
      toolbar: 'Proof & <i>',
      tip: '\u25cf Proof & <i> \u2014 select text first',
      selection: 'Proof & <i>',
      whole: true,
    });
    await run.app.script(() => window.openHlLabelEditor());
    assert.equal(await run.app.script(() => document.querySelectorAll('#export-modal .hl-label-input')[1].value), 'Proof & <i>');
    await run.app.script(() => window.closeHlLabelEditor());
  });

  it('marks the text pages\' margin, goes to a text page\'s highlight, and an EPUB drops the strip and goes to its place', async () => {
    await openTextBook(run.app, run.books['paged.txt']);
    const pages = await run.app.script(() => state.txtPages.length);
    const word = await run.app.script(() => state.txtPages[2].text.split(/\s+/).find((w) => w.length > 5));
    const [onThree] = await addRecords(run.app, [{ text: word, color: 'rose', page: 3 }]);
    const strip = await waitForScript(run.app, () => {
      const glyph = document.querySelector('#canvas-area > #txt-margin-col .margin-glyph');
      return glyph && [glyph.textContent, glyph.title, Number.parseFloat(glyph.style.top)];
    }, []);
    assert.deepEqual(strip.slice(0, 2), ['\u25cf', 'p.3']);
    assert.ok(Math.abs(strip[2] - (2 / pages) * 100) < 0.001, `the glyph is at ${strip[2]}%`);
    await clickNoteItem(run.app, onThree);
    await waitForScript(run.app, (id) => state.currentPage === 3
      && Boolean(document.querySelector(`#txt-viewer mark[data-orvel-hl="${id}"]`)), [onThree]);

    await openBook(run.app, run.books['epub3.epub'], 'epub');
    assert.equal(await run.app.script(() => document.getElementById('txt-margin-col')), null);
    const href = await run.app.script(() => state.epubBook.spine.spineItems[2].href);
    const [inEpub] = await addRecords(run.app, [{ text: 'chapter text', color: 'blue', page: 3, epubHref: href }]);
    assert.equal(await run.app.script(() => document.querySelectorAll('.margin-mark-col, #txt-margin-col').length), 0);
    await clickNoteItem(run.app, inEpub);
    await waitForScript(run.app, (wanted) => state.epubRendition.currentLocation()?.start?.href === wanted, [href]);
  });
});
