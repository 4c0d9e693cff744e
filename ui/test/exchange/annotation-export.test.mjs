import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildExportText, csvField, exportFileName, exportModalTitle } from '../../lib/exchange/annotation-export.js';

const locale = { formatDate: () => '1/2/2026', formatNumber: (n) => n.toLocaleString('en-US') };
const NLP = { totalTokens: 12345, uniqueWords: 2345, ld: 0.512, ttr: 0.42, fkGrade: 8.3 };
const BOOK = {
  title: 'Book',
  labels: { yellow: 'Key idea', teal: 'Evidence' },
  highlights: [
    { text: 'first line\nsecond line', color: 'teal', page: 3, ts: 't', note: 'note one\nnote two', tags: ['a', 'b'] },
    { text: 'plain', color: 'yellow', page: 1, ts: 't', note: '', tags: [] },
    { text: '=SUM(A1) "q", x', color: 'green', page: 2, ts: 't', note: '+1', tags: ['-x'] },
  ],
  bookmarks: [{ page: 7, label: '@ch 2' }],
  nlp: NLP,
};

describe('annotation export texts', () => {
  it('Markdown: statistics, colour groups in fixed order, every quoted line keeps "> ", other colours left out', () => {
    assert.equal(buildExportText('md', BOOK, locale), [
      '# Book — Annotations', '',
      '## Reading statistics', '| Metric | Value |', '|---|---|', '| Words | 12,345 |', '| Unique words | 2,345 |',
      '| Lexical density | 51.2% |', '| Type-token ratio | 0.42 |', '| Grade level | 8.3 |', '',
      '## Highlights & Notes', '',
      '### Key idea', '', '> plain', '> ', '> *p.1 · 1/2/2026*', '',
      '### Evidence', '', '> first line', '> second line', '> ', '> *p.3 · 1/2/2026 · a, b*', '> ', '> 📝 note one', '> note two', '',
      '## Bookmarks', '', '- **p.7** — @ch 2',
    ].join('\n'));
  });

  it('plain text: underline of title + 15, categories in capitals, bookmarks only when there are no highlights', () => {
    const text = buildExportText('txt', { ...BOOK, highlights: BOOK.highlights.slice(1, 2) }, locale).split('\n');
    assert.deepEqual(text, [
      'Book — Annotations', '='.repeat(19), '',
      'READING STATISTICS', '  Words: 12,345  |  Unique: 2,345', '  Grade level: 8.3  |  Lexical density: 51.2%', '',
      'HIGHLIGHTS & NOTES', '', '— KEY IDEA —', '', '"plain"', '  p.1 · Key idea · 1/2/2026', '',
      'BOOKMARKS', '', '  p.7 — @ch 2',
    ]);
    const onlyMarks = buildExportText('txt', { ...BOOK, highlights: [], nlp: null }, locale);
    assert.equal(onlyMarks, ['Book — Annotations', '='.repeat(19), '', 'BOOKMARKS', '', '  p.7 — @ch 2'].join('\n'));
  });

  it('CSV: seven columns, quotes doubled, formula-looking fields defused, other colours kept', () => {
    assert.equal(buildExportText('csv', BOOK, locale), [
      'Type,Category,Page,Text,Note,Tags,Date',
      'Highlight,"Evidence",3,"first line\nsecond line","note one\nnote two","a; b","1/2/2026"',
      'Highlight,"Key idea",1,"plain","","","1/2/2026"',
      'Highlight,"green",2,"\'=SUM(A1) ""q"", x","\'+1","\'-x","1/2/2026"',
      'Bookmark,,7,"\'@ch 2",,,',
    ].map((row) => `${row}\n`).join(''));
  });

  it('defuses every formula start, and only those', () => {
    for (const [value, field] of [['=1', '"\'=1"'], ['+1', '"\'+1"'], ['-1', '"\'-1"'], ['@a', '"\'@a"'], ['\tx', '"\'\tx"'], ['\rx', '"\'\rx"'], ['a=1', '"a=1"'], [null, '""']]) {
      assert.equal(csvField(value), field, JSON.stringify(value));
    }
  });

  it('names: the modal title cut past 35 characters, the download name per format', () => {
    assert.equal(exportModalTitle('x'.repeat(35)), `Export — ${'x'.repeat(35)}`);
    assert.equal(exportModalTitle('x'.repeat(40)), `Export — ${'x'.repeat(33)}…`);
    assert.equal(exportFileName('My Book: Part 1', 'md'), 'my-book--part-1-annotations.md');
    assert.equal(exportFileName('', 'csv'), 'annotations-annotations.csv');
  });
});
