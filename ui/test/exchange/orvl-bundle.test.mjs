// The shareable bundle: what an export writes with the real ZIP library and an open reads back, the
// refusals of crafted archives, and what integrating adds.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import {
  bookKeysOf, buildOrvlDocuments, buildOrvlReadme, orvlDownloadName, orvlEntries, recordsOfBook, writeOrvlArchive,
} from '../../lib/exchange/orvl-document.js';
import { ORVL_OPEN_TEXTS, openOrvlArchive } from '../../lib/exchange/orvl-open.js';
import { integrableRecords, integratedSubjects } from '../../lib/exchange/orvl-integrate.js';
import { readZipDirectory } from '../../lib/archive/zip-directory.js';
import {
  bundleBomb, bundleWithEmptyDeclared, declareEntrySize, withRepeatedEntry, zipOf,
} from '../../../tests/fixtures/orvl-archives.mjs';

const BOOK_BYTES = new TextEncoder().encode('%PDF-1.4 a tiny stand-in for a book');
const NOW = new Date('2026-03-04T05:06:07Z');

function exportedDocuments({ highlights = [], bookmarks = [], subjects = ['History'] } = {}) {
  return buildOrvlDocuments({
    book: {
      title: 'A Test Book', fileName: 'test.pdf', fileType: 'pdf', byteLength: BOOK_BYTES.byteLength, contentHash: 'feedfacefeedface',
      totalPages: 9, currentPage: 4, chapterTexts: [{ title: 'One', href: 'one.xhtml', text: 'left out' }],
      nlp: { totalTokens: 1000, fkGrade: 7.3, themes: [{ theme: 'War', strength: 0.456 }], topWords: Array.from({ length: 150 }, (_, i) => [`w${i}`, i]), posCounts: {} },
    },
    highlights,
    bookmarks,
    hlLabels: { yellow: 'Key idea', teal: 'Evidence' },
    hlStyle: 'line',
    subjects,
    now: NOW,
  });
}

async function bundleOf(documents, bookBytes = BOOK_BYTES) {
  const readme = buildOrvlReadme({ ...documents, localDate: '4 March 2026' });
  return writeOrvlArchive(JSZip, orvlEntries(documents, bookBytes, readme));
}

const manifestText = (fields) => JSON.stringify({ _orvl: true, version: 1, title: 'T', fileName: 'b.pdf', fileType: 'pdf', ...fields });

describe('a bundle written and read back', () => {
  it('holds its entries in order, deflated, with the manifest in its key order and the analysis cut', async () => {
    const highlights = [{ id: 1, bookKey: 'feedfacefeedface', text: 'quoted', color: 'teal', page: 2, note: 'mine' }];
    const bytes = await bundleOf(exportedDocuments({ highlights }));
    const directory = readZipDirectory(bytes);
    assert.deepEqual(directory.map((entry) => entry.name), ['book.pdf', 'annotations.json', 'analysis.json', 'subjects.json', 'manifest.json', 'README.md']);
    assert.ok(directory.every((entry) => entry.method === 8));

    const zip = await JSZip.loadAsync(bytes);
    const manifestJson = await zip.file('manifest.json').async('string');
    assert.match(manifestJson, /^\{\n {2}"_orvl": true,\n {2}"version": 1,/);
    const manifest = JSON.parse(manifestJson);
    assert.deepEqual(Object.keys(manifest), ['_orvl', 'version', 'title', 'fileName', 'fileType', 'fileSize', 'contentHash', 'wordCount', 'totalPages', 'lastPage', 'exportedAt', 'exportedBy', 'highlights', 'bookmarks', 'subjects']);
    assert.equal(manifest.fileSize, BOOK_BYTES.byteLength);
    assert.equal(manifest.exportedBy, 'Orvel Reader v1');
    const analysis = JSON.parse(await zip.file('analysis.json').async('string'));
    assert.equal(analysis.nlp.topWords.length, 100);
    assert.equal(analysis.nlp.posCounts, undefined);
    assert.deepEqual(analysis.chapterTexts, [{ title: 'One', href: 'one.xhtml' }]);
    assert.deepEqual(Object.keys(JSON.parse(await zip.file('annotations.json').async('string'))), ['version', 'highlights', 'bookmarks', 'hlLabels', 'hlStyle', 'exportedAt', 'exportedBy']);

    const readme = await zip.file('README.md').async('string');
    assert.equal(readme, [
      '# A Test Book\n**Exported from Orvel Reader** on 4 March 2026',
      '## Book info\n- File: test.pdf\n- Words: 1,000\n- Reading time: ~4 minutes\n- Reading level: Grade 7.3',
      '## Annotations\n- Highlights: 1\n- Bookmarks: 0',
      '## Highlights',
      '### Evidence\n\n> quoted\n*Note: mine*\n— p.2',
      '## Themes\n- **War** (46%)',
      '## Subjects\nHistory',
    ].join('\n\n') + '\n');

    const opened = await openOrvlArchive(bytes);
    assert.deepEqual([...opened.bookBytes], [...BOOK_BYTES]);
    assert.equal(opened.fileName, 'test.pdf');
    assert.equal(opened.warning, null);
    assert.equal(opened.sandbox.source, 'A Test Book');
    assert.equal(opened.sandbox.hlStyle, 'line');
    assert.deepEqual(opened.sandbox.subjects, ['History']);
    assert.deepEqual(opened.sandbox.highlights, highlights);
  });

  it('takes the records under any key of the open book and leaves those without a key at home', () => {
    const keys = bookKeysOf({ currentKey: 'feedfacefeedface', libId: 'test_pdf_35', contentHash: 'feedfacefeedface', bookId: 'test_pdf_35' });
    const records = [
      { id: 1, bookKey: 'test_pdf_35', text: 'legacy, under the library id' },
      { id: 2, bookKey: 'feedfacefeedface', text: 'newer, under the content hash' },
      { id: 3, text: 'no key' },
      { id: 4, bookKey: '', text: 'empty key' },
      { id: 5, bookKey: 'other_pdf_9', text: 'another book' },
    ];
    assert.deepEqual(recordsOfBook(records, keys).map((record) => record.id), [1, 2]);
  });

  it('names the download after the title', () => {
    const name = orvlDownloadName('Éléments de l’économie politique: une étude très approfondie!');
    assert.equal(name, '-l-ments-de-l--conomie-politique--une--t.orvl');
    assert.match(name, /^[a-z0-9-]{40}\.orvl$/);
    assert.equal(orvlDownloadName(''), 'book.orvl');
  });
});

describe('a crafted bundle', () => {
  const GIB = 1024 ** 3;
  const CASES = [
    { label: 'no manifest', files: { 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.noManifest },
    { label: 'a false marker', files: { 'manifest.json': manifestText({ _orvl: false }), 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.notValid },
    { label: 'a manifest that is no JSON', files: { 'manifest.json': '{', 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.notValid },
    { label: 'a version "x"', files: { 'manifest.json': manifestText({ version: 'x' }), 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.notValid },
    { label: 'no book entry', files: { 'manifest.json': manifestText({}), 'book.mobi': 'x' }, refusal: ORVL_OPEN_TEXTS.noBook },
    { label: 'a bundle inside', files: { 'manifest.json': manifestText({ fileName: 'x.orvl' }), 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.nested },
    { label: 'a backup inside', files: { 'manifest.json': manifestText({ fileName: 'sub/x.ORVEL' }), 'book.pdf': 'x' }, refusal: ORVL_OPEN_TEXTS.nested },
    { label: 'a bundle type without a name', files: { 'manifest.json': manifestText({ fileName: null, fileType: 'orvl' }), 'book.orvl': 'x' }, refusal: ORVL_OPEN_TEXTS.nested },
    { label: 'a 1 GiB declared book', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x' }, declare: ['book.pdf', GIB], refusal: ORVL_OPEN_TEXTS.tooLarge },
    { label: 'a 17 MiB declared annotations entry', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x', 'annotations.json': '{}' }, declare: ['annotations.json', 17 * 1024 * 1024], refusal: ORVL_OPEN_TEXTS.tooLarge },
    { label: 'entries past 256 MiB together', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x', 'analysis.json': '{}', 'subjects.json': '{}', 'annotations.json': '{}' }, declares: [['book.pdf', 200 * 1024 * 1024], ['manifest.json', 16 * 1024 * 1024], ['analysis.json', 16 * 1024 * 1024], ['subjects.json', 16 * 1024 * 1024], ['annotations.json', 16 * 1024 * 1024]], refusal: ORVL_OPEN_TEXTS.tooLarge },
    { label: 'not a ZIP at all', raw: new TextEncoder().encode('just text'), refusal: ORVL_OPEN_TEXTS.notValid },
    { label: 'its annotations named 826 times', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x', 'annotations.json': '{}' }, repeat: ['annotations.json', 826], refusal: 'Not a valid .orvl file — it holds more than 64 entries' },
    { label: 'its annotations named twice', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x', 'annotations.json': '{}' }, repeat: ['annotations.json', 2], refusal: 'Not a valid .orvl file — it holds annotations.json twice' },
    { label: 'a book declared shorter than it inflates', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x'.repeat(500) }, declare: ['book.pdf', 10], refusal: ORVL_OPEN_TEXTS.tooLarge },
    { label: 'a book declared longer than it inflates', files: { 'manifest.json': manifestText({}), 'book.pdf': 'x'.repeat(500) }, declare: ['book.pdf', 900], refusal: 'Not a valid .orvl file — book.pdf does not hold the size it declares' },
  ];

  for (const { label, files, raw, declare, declares = declare ? [declare] : [], repeat, refusal } of CASES) {
    it(`with ${label} is refused: ${refusal}`, async () => {
      let bytes = raw ?? await zipOf(files);
      for (const [name, size] of declares) bytes = declareEntrySize(bytes, name, size);
      if (repeat) bytes = withRepeatedEntry(bytes, ...repeat);
      await assert.rejects(openOrvlArchive(bytes), { message: refusal });
    });
  }

  it('whose book inflates past its declared size is refused as too large', async () => {
    const bomb = await bundleBomb({ inflated: 64 * 1024 * 1024, declared: 1000 });
    await assert.rejects(openOrvlArchive(bomb), { message: ORVL_OPEN_TEXTS.tooLarge });
  });

  it('whose entry declares no bytes but holds some is refused in the bundle\'s own words', async () => {
    await assert.rejects(openOrvlArchive(await bundleWithEmptyDeclared()), { message: 'Not a valid .orvl file — annotations.json does not hold the size it declares' });
  });

  it('whose header bytes are mangled is refused as no bundle', async () => {
    const bytes = await zipOf({ 'manifest.json': manifestText({}), 'book.pdf': 'x' });
    for (let at = 0; at < 30; at += 1) bytes[at] ^= 0x5a;
    await assert.rejects(openOrvlArchive(bytes), { message: /^Not a valid \.orvl file/ });
  });

  it('of a newer version opens with a warning; a missing name opens the book by its type', async () => {
    const opened = await openOrvlArchive(await zipOf({ 'manifest.json': manifestText({ version: 2, fileName: undefined, title: '' }), 'book.pdf': 'x' }));
    assert.equal(opened.warning, 'Bundle is from a newer version (v2) — some data may not show');
    assert.equal(opened.fileName, 'book.pdf');
    assert.deepEqual(opened.sandbox.highlights, []);
  });

  it('holds only the checked records in its sandbox, with the reason of each left out', async () => {
    const deepNote = `${'['.repeat(100_000)}${']'.repeat(100_000)}`;
    const annotations = `{"highlights":[{"id":1,"text":"kept","page":2,"__proto__":{"x":1},"extra":${deepNote}},{"id":2,"text":"deep","page":1,"note":${deepNote}}],`
      + '"bookmarks":[{"id":3,"page":0},{"id":4,"page":5,"label":"ok"}]}';
    const opened = await openOrvlArchive(await zipOf({ 'manifest.json': manifestText({}), 'book.pdf': 'x', 'annotations.json': annotations }));
    assert.deepEqual(opened.sandbox.highlights, [{ id: 1, text: 'kept', page: 2 }]);
    assert.deepEqual(opened.sandbox.bookmarks, [{ id: 4, label: 'ok', page: 5 }]);
    assert.deepEqual(opened.sandbox.refused, ["a highlight's note is not a text", "a bookmark's page is not a whole number from 1"]);
    assert.equal(ORVL_OPEN_TEXTS.notStored(opened.sandbox.refused),
      "Shared annotations: 2 not stored — a highlight's note is not a text; a bookmark's page is not a whole number from 1");
  });

  it('holds each text field of a bundle to a length no real one reaches, and tells what was not stored', async () => {
    const huge = 'x'.repeat(1024 * 1024);
    const annotations = JSON.stringify({
      highlights: [{ id: 1, text: huge, page: 1 }, { id: 2, text: 'kept', note: huge, page: 1 }, { id: 3, text: 'fine', page: 1, note: 'a note' }],
      bookmarks: [{ id: 4, page: 2, label: huge }, { id: 5, page: 2, label: 'Intro' }],
    });
    const subjects = JSON.stringify({ subjects: ['Law', 's'.repeat(2_000), ...Array.from({ length: 100 }, (_, i) => `n${i}`)] });
    const opened = await openOrvlArchive(await zipOf({
      'manifest.json': manifestText({ fileName: `${'f'.repeat(2_000)}.pdf`, contentHash: huge, exportedAt: huge }),
      'book.pdf': 'x', 'annotations.json': annotations, 'subjects.json': subjects,
    }));
    const { sandbox } = opened;
    assert.deepEqual([sandbox.highlights.map((r) => r.id), sandbox.bookmarks.map((r) => r.id)], [[3], [5]]);
    assert.deepEqual([opened.fileName, sandbox.contentHash, sandbox.exportedAt, sandbox.subjects.length, sandbox.subjects[0]], ['book.pdf', null, null, 100, 'Law']);
    assert.deepEqual(sandbox.refused, [
      "a highlight's text is longer than 100,000 characters", "a highlight's note is longer than 100,000 characters",
      "a bookmark's label is longer than 100,000 characters", 'a subject is longer than 1,024 characters', 'the bundle holds more than 100 subjects',
    ]);
  });

  it('names its book without any folder and reads broken documents as absent', async () => {
    const opened = await openOrvlArchive(await zipOf({
      'manifest.json': manifestText({ fileName: '../../x.pdf' }), 'book.pdf': 'x', 'annotations.json': '[1', 'subjects.json': '{"subjects":["A",3,""]}',
    }));
    assert.equal(opened.fileName, 'x.pdf');
    assert.deepEqual(opened.sandbox.highlights, []);
    assert.deepEqual(opened.sandbox.subjects, ['A']);
  });
});

describe('integrating a sandbox', () => {
  const ids = (start) => {
    let next = start;
    return (taken) => {
      while (taken(next)) next += 1;
      return next++;
    };
  };

  it('adds only new texts and new page:label places, under the open book, with fresh ids where taken', () => {
    const sandbox = {
      highlights: [
        { id: 7, bookKey: 'theirs', text: 'already mine', color: 'yellow', page: 1 },
        { id: 7, bookKey: 'theirs', text: 'new words', color: 'teal', page: 2, _sandboxed: true, _sandboxSource: 'S' },
        { id: 50, text: 'more words', color: 'rose', page: 3 },
      ],
      bookmarks: [{ id: 8, page: 3, label: 'Page 3' }, { id: 9, page: 3, label: 'Intro' }],
    };
    const added = integrableRecords({
      sandbox,
      highlights: [{ id: 7, bookKey: 'another', text: 'already mine' }],
      bookmarks: [{ id: 9, bookKey: 'another', page: 3, label: 'Page 3' }],
      bookKey: 'mine',
      source: 'S',
      newId: ids(100),
    });
    assert.deepEqual(added.highlights, [
      { id: 100, bookKey: 'mine', text: 'new words', color: 'teal', page: 2, _integrated: true, _integratedFrom: 'S' },
      { id: 50, bookKey: 'mine', text: 'more words', color: 'rose', page: 3, _integrated: true, _integratedFrom: 'S' },
    ]);
    assert.deepEqual(added.bookmarks, [{ id: 101, bookKey: 'mine', page: 3, label: 'Intro' }]);
  });

  it('keeps a record’s own key when the open book has none', () => {
    const added = integrableRecords({ sandbox: { highlights: [{ id: 1, bookKey: 'k', text: 't' }], bookmarks: [] }, highlights: [], bookmarks: [], bookKey: null, source: 'S', newId: ids(1) });
    assert.equal(added.highlights[0].bookKey, 'k');
  });

  it('gives a book at most five subjects, its own first', () => {
    assert.deepEqual(integratedSubjects(['A', 'B', 'C', 'D', 'E'], ['F']), ['A', 'B', 'C', 'D', 'E']);
    assert.deepEqual(integratedSubjects(['A'], ['B', 'A', 'C']), ['A', 'B', 'C']);
    assert.deepEqual(integratedSubjects(undefined, ['B']), ['B']);
  });
});
