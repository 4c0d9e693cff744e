import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildShareText, shareAddress } from '../../lib/exchange/share-texts.js';

const BOOK = { title: 'Moby', currentPage: 3, totalPages: 12, tokenCount: 100_000, fullText: '', nlp: null, highlights: [] };

describe('share texts', () => {
  it('progress, and the kinds that fall back to it', () => {
    const progress = '📖 25% through "Moby" (100k words) — reading with Orvel Reader';
    assert.equal(buildShareText('progress', BOOK), progress);
    assert.equal(buildShareText('highlight', BOOK), progress);
    assert.equal(buildShareText('quote', BOOK), progress);
    assert.equal(buildShareText('unknown', BOOK), progress);
    assert.equal(buildShareText('progress', { ...BOOK, totalPages: 0, tokenCount: 400 }), '📖 0% through "Moby" — reading with Orvel Reader');
  });

  it('highlight: the longest of all books, line breaks folded, cut at 240', () => {
    const highlights = [{ text: 'short' }, { text: 'a\n\nlonger one' }, { text: 'b\nlonger one' }];
    assert.equal(buildShareText('highlight', { ...BOOK, highlights }), '"a longer one"\n\n— Moby');
    const long = 'x'.repeat(300);
    assert.equal(buildShareText('highlight', { ...BOOK, highlights: [{ text: long }] }), `"${'x'.repeat(240)}…"\n\n— Moby`);
  });

  it('quote: the longest sentence of the page, else the first 200 characters', () => {
    const text = `Short. ${'A sentence that is certainly long enough!'} Tiny? ${'z'.repeat(700)}`;
    assert.equal(buildShareText('quote', { ...BOOK, currentPage: 1, fullText: text }), '"A sentence that is certainly long enough!" — Moby');
    assert.equal(buildShareText('quote', { ...BOOK, currentPage: 1, fullText: `  ${'y'.repeat(650)}` }), `"${'y'.repeat(198)}" — Moby`);
  });

  it('stats: read time, grade and highlight count', () => {
    assert.equal(buildShareText('stats', { ...BOOK, nlp: { fkGrade: 8 }, highlights: [{ text: 'a' }] }),
      '📚 "Moby": 100,000 words, grade 8.0, ~7h 0m read time, 1 highlight — Orvel Reader');
    assert.equal(buildShareText('stats', { ...BOOK, tokenCount: 5000 }), '📚 "Moby": 5,000 words, ~21m read time — Orvel Reader');
  });

  it('share addresses: the text encoded, a host setting of another scheme passed over', () => {
    assert.equal(shareAddress('x', 'a b&c'), 'https://x.com/intent/tweet?text=a%20b%26c');
    assert.equal(shareAddress('bluesky', 'a', 'http://127.0.0.2:9/'), 'http://127.0.0.2:9/intent/compose?text=a');
    assert.equal(shareAddress('whatsapp', 'a', 'javascript:alert(1)'), 'https://wa.me/?text=a');
  });
});
