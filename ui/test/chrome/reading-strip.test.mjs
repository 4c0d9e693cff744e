import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LABEL_CUTS, activeChapterIndex, chapterLabels, chapterStartPage, cutLabel, epubChapterIndex, sectionBase } from '../../lib/chrome/reading-strip.js';

describe('strip labels', () => {
  it('cuts each kind of label only past its limit', () => {
    const cases = [
      ['book', 'x'.repeat(22), 'x'.repeat(22)],
      ['book', 'x'.repeat(23), `${'x'.repeat(20)}…`],
      ['chapter', 'y'.repeat(18), 'y'.repeat(18)],
      ['chapter', 'y'.repeat(19), `${'y'.repeat(16)}…`],
      ['library', 'z'.repeat(16), 'z'.repeat(16)],
      ['library', 'z'.repeat(17), `${'z'.repeat(14)}…`],
    ];
    for (const [kind, text, expected] of cases) assert.equal(cutLabel(text, LABEL_CUTS[kind]), expected, `${kind} ${text.length}`);
  });

  it('names an untitled chapter by its number from 1', () => {
    assert.deepEqual(chapterLabels({ title: '' }, 0), { label: 'Ch. 1', tooltip: 'Chapter 1' });
    assert.deepEqual(chapterLabels({ title: 'The Long Voyage Home Again' }, 4), { label: 'The Long Voyage …', tooltip: 'The Long Voyage Home Again' });
  });
});

describe('chapterStartPage', () => {
  it('places a chapter at the page it names, else by its start offset, else by its index', () => {
    const cases = [
      ['a DOCX heading on page 7, whatever its offset', { chapter: { pos: 10, page: 7 }, index: 1, count: 3, textLength: 100_000, totalPages: 40 }, 7],
      ['offset 50,000 of 100,000 in 40 pages', { chapter: { pos: 50_000 }, index: 3, count: 10, textLength: 100_000, totalPages: 40 }, 20],
      ['the first chapter', { chapter: { pos: 0 }, index: 0, count: 10, textLength: 100_000, totalPages: 40 }, 1],
      ['no offset: its index among the chapters', { chapter: { title: 'x' }, index: 5, count: 10, textLength: 100_000, totalPages: 40 }, 20],
      ['an empty text counts as length 1', { chapter: { pos: 0 }, index: 2, count: 4, textLength: 0, totalPages: 8 }, 1],
    ];
    for (const [name, input, expected] of cases) assert.equal(chapterStartPage(input), expected, name);
  });
});

describe('activeChapterIndex', () => {
  const titled = (count) => Array.from({ length: count }, (_, index) => ({ title: `C${index + 1}` }));
  const onEveryPage = (chapters, totalPages, textLength) => Array.from({ length: totalPages },
    (_, page) => activeChapterIndex({ chapters, currentPage: page + 1, totalPages, textLength }));

  it('shares the pages out evenly among chapters without offsets', () => {
    assert.deepEqual(onEveryPage(titled(10), 10, 0), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    assert.equal(activeChapterIndex({ chapters: titled(10), currentPage: 1, totalPages: 0, textLength: 0 }), 0);
    assert.equal(activeChapterIndex({ chapters: titled(3), currentPage: 40, totalPages: 40, textLength: 0 }), 2);
  });

  it('follows uneven start offsets to the page each chapter tab goes to', () => {
    // 10 pages of 1,000 characters: the tabs go to pages 1, 2, 7 and 8.
    const chapters = [0, 1_500, 6_500, 7_600].map((pos) => ({ pos }));
    assert.deepEqual(onEveryPage(chapters, 10, 10_000), [0, 1, 1, 1, 1, 1, 2, 3, 3, 3]);
    const lateStart = [{ pos: 5_000 }, { pos: 8_000 }];
    assert.equal(activeChapterIndex({ chapters: lateStart, currentPage: 2, totalPages: 10, textLength: 10_000 }), -1, 'no chapter has begun');
  });

  it('finds an EPUB section by its base, exact before containment', () => {
    const chapters = [{ href: 'OEBPS/text/ch1.xhtml' }, { href: 'ch1.xhtml' }, { href: '' }, { href: '/OEBPS/text/ch2.xhtml#part' }];
    const cases = [
      ['exact beats an earlier containing chapter', 'ch1.xhtml', 1],
      ['a leading "/" and a "#" part do not count', '/OEBPS/text/ch2.xhtml#x', 3],
      ['a longer location contains a chapter base', 'book/OEBPS/text/ch1.xhtml', 0],
      ['an empty location matches nothing', '#only', -1],
      ['no match', 'appendix.xhtml', -1],
    ];
    for (const [name, href, expected] of cases) assert.equal(epubChapterIndex(chapters, href), expected, name);
    assert.equal(sectionBase('//a/b.xhtml#c'), 'a/b.xhtml');
  });

  it('falls back to the page share when the EPUB location matches no chapter', () => {
    const chapters = [{ href: 'a.xhtml' }, { href: '' }, { href: 'c.xhtml' }, { href: 'd.xhtml' }];
    assert.equal(activeChapterIndex({ chapters, currentPage: 2, totalPages: 4, textLength: 0, locationHref: 'cover.xhtml' }), 1);
    assert.equal(activeChapterIndex({ chapters, currentPage: 1, totalPages: 4, textLength: 0, locationHref: 'd.xhtml' }), 3);
    assert.equal(activeChapterIndex({ chapters: [], currentPage: 1, totalPages: 4, textLength: 0 }), -1);
  });
});
