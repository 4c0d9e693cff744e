import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { depthLabel, rankBooks, readingFigures, readingTimeText, themeScores } from '../../lib/exchange/report-figures.js';

describe('report figures', () => {
  it('capped average progress, a missing total counting as one page, and the reading time', () => {
    const records = [{ lastPage: 1, totalPages: 0, wordCount: 0 }, { lastPage: 300, totalPages: 100, wordCount: 22_500 }, { lastPage: 1, totalPages: 100 }];
    assert.deepEqual(readingFigures(records).map(({ value }) => value), ['3', '1', '67%', '2h']);
    assert.equal(readingTimeText(90), '2h');
    assert.equal(readingTimeText(59), '59m');
  });

  it('the theme pass skips books read under 2 per cent and weights the rest', () => {
    const text = 'w'.repeat(300);
    const analysis = { tokenize: () => ['war'], lemmatize: (w) => w, extractThemes: () => [{ theme: 'War & Conflict', score: 10, words: [{ word: 'war', count: 4 }] }] };
    const records = [{ id: 'a', lastPage: 1, totalPages: 100 }, { id: 'b', lastPage: 2, totalPages: 100 }, { id: 'c', lastPage: 5, totalPages: 5 }];
    const { analysed, themes } = themeScores(records, new Map([['a', text], ['b', text], ['c', 'short']]), analysis);
    assert.equal(analysed, 1);
    assert.equal(themes[0].total, 10 * 0.02);
    assert.deepEqual(themes[0].topWords, ['war']);
  });

  it('ranks by engagement while depth follows the annotation count; unknown keys belong to no book', () => {
    const records = [{ id: 'A', title: 'A' }, { id: 'B', title: 'B', name: 'b.pdf', size: 9 }];
    const highlights = [1, 2, 3].map((n) => ({ bookKey: 'A', note: `n${n}`, color: 'yellow' })).concat([{ bookKey: 'elsewhere' }]);
    const bookmarks = Array.from({ length: 10 }, () => ({ bookKey: 'b_pdf_9' }));
    const ranked = rankBooks(records, highlights, bookmarks, { key: 'open', title: 'Open' });
    assert.deepEqual(ranked.map((book) => [book.title, book.depth, depthLabel(book.depth)]), [['A', 0.3, 'Light touch'], ['B', 1, 'Deep dive']]);
    assert.equal(depthLabel(0.5), 'Engaged');
  });
});
