import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DOMParser } from '@xmldom/xmldom';

import {
  arxivQueryUrl, backoffDelay, fetchWithBackoff, invertedAbstract, networkErrMsg, openAlexWorksUrl, oaBadge, paperFileName,
  parseArxivFeed, parseOpenAlexAnswer, researchMetaLine, researchPaging, researchReadingListItem, topicChip, waitingText,
} from '../../lib/discovery/research.js';

const SITE = 'http://127.0.0.2:7001';

test('the query addresses keep the key order and encode once, as a form', () => {
  assert.equal(arxivQueryUrl(SITE, { search: 'quantum error', start: 40 }),
    `${SITE}/api/query?search_query=all%3Aquantum+error&start=40&max_results=20&sortBy=relevance&sortOrder=descending`);
  assert.equal(arxivQueryUrl(SITE, { category: 'physics' }),
    `${SITE}/api/query?search_query=cat%3Aphysics.*&start=0&max_results=20&sortBy=submittedDate&sortOrder=descending`);
  assert.equal(arxivQueryUrl(SITE, { category: 'recent' }).split('?')[1].split('&')[0], 'search_query=all');
  assert.equal(openAlexWorksUrl(SITE, { category: 'physics', page: 2, mailto: 'a@b.c' }),
    `${SITE}/works?filter=is_oa%3Atrue&per_page=20&page=2&mailto=a%40b.c&search=physics+quantum+mechanics&sort=publication_date%3Adesc`);
  assert.equal(openAlexWorksUrl(SITE, { category: 'recent', mailto: '' }), `${SITE}/works?filter=is_oa%3Atrue&per_page=20&page=1&mailto=&sort=publication_date%3Adesc`);
  assert.match(openAlexWorksUrl(SITE, { search: 'a&b' }), /&search=a%26b&sort=relevance_score%3Adesc$/);
});

const FEED = `<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/" xmlns:arxiv="http://arxiv.org/schemas/atom">
  <opensearch:totalResults>45</opensearch:totalResults>
  <entry><id>${SITE}/abs/2401.00001v1</id><title>Error-correcting codes</title><summary> A  b
  c </summary><published>2024-01-02T00:00:00Z</published>
    <author><name> Ann One </name></author><author><name>Bo Two</name></author>
    <link href="${SITE}/pdf/2401.00001v1" title="pdf" rel="related"/>
    <arxiv:primary_category term="cs.IT"/><category term="math.IT"/></entry>
  <entry><id>https://127.0.0.2:7001/abs/2401.00002</id><title>No pdf link</title><published>2023-05-06</published><category term="physics.gen-ph"/></entry>
  <entry><id>${SITE}/api/errors#incorrect_id</id><title>Error</title><summary>bad query</summary></entry>
  <entry><id>x</id><title>  </title></entry>
</feed>`;

test('the Atom answer lists every entry but the error entry and untitled ones', () => {
  const { entries, total } = parseArxivFeed(new DOMParser().parseFromString(FEED, 'text/xml'), SITE);
  assert.equal(total, 45);
  assert.deepEqual(entries.map((e) => [e.id, e.title, e.category, e.pdfLink]), [
    ['2401.00001v1', 'Error-correcting codes', 'cs.IT', `${SITE}/pdf/2401.00001v1`],
    ['2401.00002', 'No pdf link', 'physics.gen-ph', `${SITE}/pdf/2401.00002`],
  ]);
  assert.deepEqual(entries[0].authors, ['Ann One', 'Bo Two']);
  assert.equal(entries[0].published, '2024-01-02');
  assert.equal(researchMetaLine(entries[0]), 'Ann One, Bo Two (2024) · cs.IT');
});

test('a works answer is read field by field, hostile shapes included', () => {
  const answer = {
    meta: { count: 25000 },
    results: [
      {
        id: `${SITE}/W123`, title: 'Deep', doi: 'https://doi.org/10.1/x', publication_year: 2020, cited_by_count: 1234,
        primary_location: { pdf_url: `${SITE}/p.pdf`, source: { display_name: 'Journal' } },
        open_access: { oa_status: 'gold' },
        authorships: ['A', 'B', 'C', 'D', 'E', 'F'].map((n) => ({ author: { display_name: n } })),
        topics: [{ display_name: 'A topic of twenty-five c.' }, { display_name: '' }, { display_name: 'Short' }, { display_name: 'Fourth' }],
        abstract_inverted_index: { Deep: [0], works: [2], learning: [1] },
      },
      { display_name: 'Only display name', authorships: 'nope', open_access: null, abstract_inverted_index: { a: 'x' } },
      { id: 'W9' },
      null,
    ],
  };
  const { entries, total } = parseOpenAlexAnswer(answer, { site: SITE, doiResolver: 'http://127.0.0.2:7002/' });
  assert.equal(total, 25000);
  assert.equal(entries.length, 2);
  const [work, bare] = entries;
  assert.equal(work.absUrl, `${SITE}/works/W123`);
  assert.equal(work.doiUrl, 'http://127.0.0.2:7002/10.1/x');
  assert.equal(work.abstract, 'Deep learning works');
  assert.deepEqual(work.topics, ['A topic of twenty-five c.', 'Short']);
  assert.equal(topicChip(work.topics[0]), 'A topic of twenty-fi…');
  assert.equal(researchMetaLine(work), 'A, B, C et al. (2020) · Journal');
  assert.deepEqual(oaBadge(work), { text: 'Gold OA', cls: 'oa-gold' });
  assert.deepEqual(oaBadge(bare), { text: 'Unknown OA', cls: 'oa-other' });
  assert.equal(bare.abstract, '');
  assert.equal(researchReadingListItem(work).id, `${SITE}/works/W123`);
  assert.equal(invertedAbstract(null), '');
});

test('the paging bar caps the listing at 10,000', () => {
  assert.deepEqual(researchPaging(25000, 0, 20, 'en-US'), { info: '10,000+ papers', prev: null, next: 20 });
  assert.equal(researchPaging(25000, 9980, 20, 'en-US').next, null);
  assert.equal(researchPaging(25000, 9960, 20, 'en-US').next, 9980);
  assert.deepEqual(researchPaging(45, 40, 20, 'en-US'), { info: '45 papers', prev: 20, next: null });
  assert.deepEqual(researchPaging(0, 0, 20, 'en-US'), { info: '', prev: null, next: null });
});

test('rate-limit waits follow retry-after, capped at 10 s, else grow from 800 ms', () => {
  const cases = [['5', 0, 5000], ['30', 1, 10000], [null, 0, 800], [null, 1, 1600], ['0', 0, 800], ['soon', 1, 1600]];
  for (const [header, attempt, ms] of cases) assert.equal(backoffDelay(header, attempt, () => 0), ms, `${header}/${attempt}`);
  assert.equal(backoffDelay(null, 1, () => 0.9999), 2000);
  assert.equal(waitingText(1200), 'arXiv rate-limited — retrying in 2s…');
});

test('fetchWithBackoff retries a 429 twice, then answers it', async () => {
  const answer = (status, retryAfter) => ({ status, headers: new Headers(retryAfter ? { 'retry-after': retryAfter } : {}) });
  for (const [answers, calls, waits, finalStatus] of [
    [[answer(429, '5'), answer(200)], 2, [5000], 200],
    [[answer(429), answer(429), answer(429), answer(200)], 3, [800, 1600], 429],
    [[answer(500)], 1, [], 500],
  ]) {
    const queue = [...answers];
    let fetched = 0;
    const waited = [];
    const shown = [];
    const response = await fetchWithBackoff('x', {
      fetch: async () => { fetched += 1; return queue.shift(); },
      wait: async (ms) => { waited.push(ms); },
      onWait: (ms) => shown.push(ms),
      random: () => 0,
    });
    assert.equal(response.status, finalStatus);
    assert.equal(fetched, calls);
    assert.deepEqual(waited, waits);
    assert.deepEqual(shown, waits);
  }
});

test('failure texts and file names', () => {
  assert.equal(networkErrMsg(new TypeError('Failed to fetch: refused'), 'arXiv'), 'Could not reach arXiv — check internet connection');
  assert.equal(networkErrMsg(new Error('OpenAlex returned 429'), 'OpenAlex'), 'OpenAlex error: OpenAlex returned 429');
  assert.equal(paperFileName('Attention:  Is All  You Need!'), 'Attention_Is_All_You_Need.pdf');
  assert.equal(paperFileName('Ωμέγα'), '.pdf');
  assert.equal(paperFileName(''), 'paper.pdf');
});
