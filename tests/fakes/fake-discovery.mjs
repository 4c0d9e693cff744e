// The discovery services, faked from their public protocols on 127.0.0.2: the catalogue's /books/
// listing with downloads behind redirects and JPEG covers, the preprint server's Atom query API with
// its rate limiting, and the works index's /works listing.

import { FAKE_HOST, json, startHttpFake } from './http-fake.mjs';

const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0xff, 0xd9]);

export async function startFakeDiscovery({ epub, pdf }) {
  const state = { arxivLimits: [] };
  // A slow answer on demand: the next request that matches waits until the test releases it;
  // release() resolves once that answer has been sent.
  const holds = [];
  const hold = (match) => {
    const held = { match };
    held.gate = new Promise((resolve) => { held.open = resolve; });
    held.sent = new Promise((resolve) => { held.done = resolve; });
    holds.push(held);
    return () => {
      held.open();
      return held.sent;
    };
  };
  let origin = '';
  const books = () => [{
    id: 1342,
    title: 'Pride and Prejudice',
    authors: [{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }],
    subjects: ['Love stories', 'England -- Fiction'],
    formats: {
      'application/epub+zip': `${origin}/redirect/ebooks/1342.epub`,
      'text/plain; charset=us-ascii': `${origin}/files/1342.txt`,
      'image/jpeg': `${origin}/covers/1342.jpg`,
    },
    download_count: 51234,
  }];

  const atom = (entries, total) => `<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/" xmlns:arxiv="http://arxiv.org/schemas/atom">
<opensearch:totalResults>${total}</opensearch:totalResults>${entries.join('')}</feed>`;
  const entry = (id, title) => `<entry><id>${origin}/abs/${id}</id><title>${title}</title><summary>About ${title}.</summary>
<published>2024-03-01T00:00:00Z</published><author><name>Ada Field</name></author>
<link href="${origin}/pdf/${id}" title="pdf" rel="related" type="application/pdf"/><arxiv:primary_category term="cs.IT"/></entry>`;

  const fake = await startHttpFake(async ({ url }, response) => {
    const held = holds.findIndex((entry) => entry.match(url));
    if (held >= 0) {
      const [entry] = holds.splice(held, 1);
      // A listing replaced while it is held is cancelled: its answer then ends with the connection.
      response.once('finish', entry.done);
      response.once('close', entry.done);
      await entry.gate;
    }
    const path = url.pathname;
    if (path === '/books/') {
      const query = url.searchParams;
      const empty = query.has('topic') && query.get('topic') !== 'fiction';
      const results = empty ? [] : books();
      return json(response, 200, { count: results.length, next: empty ? null : `${origin}/books/?page=2&sort=popular`, previous: null, results });
    }
    if (path === '/redirect/ebooks/1342.epub') return response.writeHead(302, { Location: `${origin}/files/1342.epub` }).end();
    if (path === '/files/1342.epub') return response.writeHead(200, { 'Content-Type': 'application/epub+zip' }).end(epub);
    if (path === '/files/1342.txt') return response.writeHead(200, { 'Content-Type': 'text/plain' }).end('It is a truth universally acknowledged.');
    if (path === '/covers/1342.jpg') return response.writeHead(200, { 'Content-Type': 'image/jpeg' }).end(JPEG);
    if (path === '/api/query') {
      const limit = state.arxivLimits.shift();
      if (limit !== undefined) return response.writeHead(429, limit ? { 'Retry-After': limit } : {}).end();
      const error = `<entry><id>${origin}/api/errors#bad</id><title>Error</title><summary>bad</summary></entry>`;
      return response.writeHead(200, { 'Content-Type': 'application/atom+xml' })
        .end(atom([entry('2403.00001v1', 'Error-correcting codes'), error], 1));
    }
    if (path.startsWith('/pdf/')) return response.writeHead(200, { 'Content-Type': 'application/pdf' }).end(pdf);
    if (path === '/works') {
      return json(response, 200, {
        meta: { count: 1 },
        results: [{
          id: `${origin}/W1`, title: 'A paywalled paper', publication_year: 2022,
          primary_location: { pdf_url: `${origin}/landing/W1`, source: { display_name: 'Journal' } },
          open_access: { oa_status: 'bronze' }, authorships: [], cited_by_count: 3,
        }],
      });
    }
    if (path.startsWith('/landing/')) return response.writeHead(200, { 'Content-Type': 'text/html' }).end('<html>Sign in</html>');
    return response.writeHead(404).end();
  });
  origin = fake.origin;
  return { ...fake, state, hold, host: FAKE_HOST };
}
