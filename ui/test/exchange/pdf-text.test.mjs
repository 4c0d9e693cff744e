// The PDFs the program writes, read back with MuPDF: every text of both reports and of a print copy
// in every script the shipped faces cover, each face loaded only when a run needs it.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { jsPDF } from 'jspdf';
import * as mupdf from 'mupdf';
import { PDF_FACE_CHAINS, faceRuns } from '../../lib/exchange/pdf-faces.js';
import { createPdfPen } from '../../lib/exchange/pdf-text.js';
import { drawAnnotationReport, drawReadingReport } from '../../lib/exchange/report-layout.js';
import { drawPrintCopy } from '../../lib/exchange/print-copy.js';
import { rankBooks, topTags } from '../../lib/exchange/report-figures.js';
import { diskFaces } from '../../../tools/pdf-assets.mjs';
import { MIXED_SCRIPT_TEXTS as MIXED, assertHoldsText, pdfText } from '../../../tests/fixtures/mixed-scripts.mjs';

let faces;
let loaded;
before(async () => {
  faces = await diskFaces();
});

function newPen(options, parsedFaces) {
  loaded = [];
  const loadFace = (entry) => {
    loaded.push(entry);
    return faces.loadFace(entry);
  };
  return createPdfPen(new jsPDF({ compress: true, ...options }), { covers: faces.covers, loadFace, Bidi: jsPDF.__bidiEngine__, parsedFaces });
}

const textOf = (pen) => pdfText(pen.doc.output('arraybuffer'));

// How much ink the first page carries: a face written without its outlines draws nothing.
function inkOf(pen) {
  const doc = mupdf.Document.openDocument(new Uint8Array(pen.doc.output('arraybuffer')), 'application/pdf');
  const pixels = doc.loadPage(0).toPixmap(mupdf.Matrix.scale(0.5, 0.5), mupdf.ColorSpace.DeviceGray, false).getPixels();
  doc.destroy();
  return pixels.reduce((sum, value) => sum + (255 - value), 0);
}

describe('the PDF pen', () => {
  it('cuts a text into runs by the face that has each character', () => {
    const runs = (text, chain = 'regular') => faceRuns(text, PDF_FACE_CHAINS[chain], faces.covers).map(({ face, text: run }) => `${face ?? 'standard'}:${run}`);
    const cases = [
      ['第1章', ['cjk:第', 'standard:1', 'cjk:章']],
      ['"吾輩は猫である。"', ['standard:"', 'cjk:吾輩は猫である。', 'standard:"']],
      ['→ a note', ['unicode:→ ', 'standard:a note']],
      ['Tiếng Việt', ['unicode:Tiếng Việt']],
      ['Ελλάδα ok', ['unicode:Ελλάδα ', 'standard:ok']],
      ['ภาษาไทย', ['wide:ภาษาไทย']],
      ['한국어 漢字', ['hangul:한국어 ', 'cjk:漢字']],
      ['Bold Ωmega', ['standard:Bold ', 'unicodeBold:Ωmega'], 'bold'],
      ['கதை', ['wide:கதை'], 'bold'],
    ];
    for (const [text, expected, chain] of cases) assert.deepEqual(runs(text, chain), expected, text);
  });

  it('draws every string of the table whole, in both weights and wrapped to a narrow column', async () => {
    const pen = newPen({ unit: 'mm' });
    let y = 14;
    for (const text of MIXED) {
      for (const style of ['normal', 'bold', 'italic']) {
        pen.font('helvetica', style, 9);
        await pen.text(text, 14, y);
        y += 5;
      }
    }
    pen.font('times', 'normal', 10);
    const wrapped = await pen.split(MIXED.join(' '), 40);
    await pen.text(wrapped, 14, y);
    for (const line of wrapped) assert.ok((await pen.width(line)) <= 40, `${line} fits`);
    const text = textOf(pen);
    for (const expected of MIXED) assertHoldsText(text, expected, 'the page');
    assert.ok(!wrapped.some((line) => /^[。、]/u.test(line)), wrapped.join('\n'));
  });

  it('draws with a face parsed for an earlier document as with one read anew', async () => {
    const parsedFaces = new Map();
    const texts = [];
    for (const round of [1, 2]) {
      const pen = newPen({ unit: 'mm' }, parsedFaces);
      for (const [index, text] of MIXED.entries()) {
        pen.font('helvetica', index % 2 ? 'bold' : 'normal', 9);
        await pen.text(text, 14, 14 + index * 6);
      }
      if (round === 2) assert.deepEqual(loaded, [], 'no face read again');
      texts.push({ text: textOf(pen), ink: inkOf(pen) });
    }
    assert.deepEqual(texts[1], texts[0]);
    // Only embedded faces draw these: their glyphs have ink.
    const embeddedOnly = newPen({ unit: 'mm' }, parsedFaces);
    embeddedOnly.font('helvetica', 'normal', 24);
    await embeddedOnly.text('Καλημέρα 吾輩は猫 ภาษาไทย 한국어 Война', 14, 30);
    assert.ok(inkOf(embeddedOnly) > 20 * (inkOf(newPen({ unit: 'mm' })) + 1000), 'the embedded glyphs are drawn');
    for (const expected of MIXED) assertHoldsText(texts[1].text, expected, 'the second document');
  });

  it('breaks Chinese and Japanese text between characters, not before its closing punctuation', async () => {
    const pen = newPen({ unit: 'pt' });
    pen.font('times', 'normal', 12);
    const text = '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。1905年の作品。';
    const lines = await pen.split(text, 60);
    assert.ok(lines.length > 3, lines.join('\n'));
    assert.equal(lines.join(''), text);
    assert.ok(lines.every((line) => !/^[。、]/u.test(line)), lines.join('\n'));
  });

  it('loads a face only when a run needs it', async () => {
    const cases = [
      ['Plain English — “quoted”, 5 € and café…', []],
      ['A note → here', ['unicode']],
      ['日本語 only', ['cjk']],
      ['Ἰλιάς and 日本', ['cjk', 'unicode']],
    ];
    for (const [text, expected] of cases) {
      const pen = newPen({ unit: 'mm' });
      pen.font('helvetica', 'normal', 10);
      await pen.text(text, 14, 20);
      assert.deepEqual(loaded.sort(), expected, text);
      assertHoldsText(textOf(pen), text, 'the page');
    }
  });
});

const today = '17 December 2026';

describe('the reports and the print copy', () => {
  it('gives an all-English library the Highlights & Depth report with every note and its arrow', async () => {
    const records = [{ id: 'moby', title: 'Moby-Dick', name: 'moby.txt', fileType: 'txt', size: 1 }, { id: 'emma', title: 'Emma', name: 'emma.txt', fileType: 'txt', size: 2 }];
    const highlights = [
      { bookKey: 'moby', text: 'Call me Ishmael.', color: 'yellow', note: 'The narrator names himself', tags: ['opening'] },
      { bookKey: 'moby', text: 'It is not down on any map; true places never are.', color: 'teal', note: 'Maps and truth', tags: [] },
      { bookKey: 'emma', text: 'Emma Woodhouse, handsome, clever, and rich', color: 'rose', note: 'A first line that sets the tone', tags: ['opening'] },
    ];
    const pen = newPen({ unit: 'mm', format: 'a4' });
    await drawAnnotationReport(pen, {
      highlights, bookmarks: [], colors: ['yellow', 'teal', 'rose', 'blue'], labelOf: (color) => color,
      ranked: rankBooks(records, highlights, [], null), tags: topTags(highlights), today,
    });
    const text = textOf(pen);
    for (const { note } of highlights) assert.ok(text.includes(`→ ${note}`), `→ ${note} in ${text}`);
    for (const expected of ['Highlights & Depth Report', '#opening ×2', 'Page 1 of 1  ·  Generated by Orvel Reader']) assert.ok(text.includes(expected), `${expected} in ${text}`);
    assert.deepEqual(loaded, ['unicode'], 'only the face of the arrow');
  });

  it('reads back every mixed string whole in both reports and in a print copy', async () => {
    const records = MIXED.map((title, n) => ({ id: `b${n}`, title, name: `b${n}.txt`, fileType: 'txt', size: n, lastPage: 1, totalPages: 2, wordCount: 100, lastOpened: Date.UTC(2026, 0, n + 1) }));
    const themes = [{ theme: 'Time & Memory', total: 1, books: 1, topWords: MIXED.slice(0, 3) }];
    const reading = newPen({ unit: 'mm', format: 'a4' });
    await drawReadingReport(reading, { records, analysed: 1, themes, today, coverMode: 'colours' });
    const readingText = textOf(reading);
    for (const expected of [...MIXED, MIXED.slice(0, 3).join(' · ')]) assertHoldsText(readingText, expected, 'the reading report');

    const highlights = MIXED.map((text, n) => ({ bookKey: `b${n}`, text, color: 'blue', note: MIXED[(n + 1) % MIXED.length], tags: [MIXED[n].split(' ')[0]] }));
    const annotation = newPen({ unit: 'mm', format: 'a4' });
    const labels = { yellow: '要点', teal: 'Ключ', rose: 'Ιδέα', blue: 'مهم' };
    await drawAnnotationReport(annotation, {
      highlights, bookmarks: [], colors: ['yellow', 'teal', 'rose', 'blue'], labelOf: (color) => labels[color],
      ranked: rankBooks(records, highlights, [], null), tags: topTags(highlights), today,
    });
    const annotationText = textOf(annotation);
    for (const expected of MIXED) {
      assertHoldsText(annotationText, expected, 'the annotation report');
      assertHoldsText(annotationText, `"${expected}"`, 'the annotation report');
      assertHoldsText(annotationText, `→ ${expected}`, 'the annotation report');
    }
    for (const expected of [...Object.values(labels), `#${MIXED[0]} ×1`, '#"吾輩は猫である" ×1']) assertHoldsText(annotationText, expected, 'the annotation report');

    const print = newPen({ unit: 'pt', format: 'a4' });
    await drawPrintCopy(print, '吾輩は猫である — Ἰλιάς', MIXED.join('\n\n'));
    const printText = textOf(print);
    for (const expected of ['吾輩は猫である — Ἰλιάς', ...MIXED]) assertHoldsText(printText, expected, 'the print copy');
  });
});
