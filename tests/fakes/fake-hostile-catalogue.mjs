// A catalogue that answers as a slow or hostile service may, on 127.0.0.2: a listing that drips
// without end, one larger than any listing should be, a listing whose cover addresses point at
// `local` (a machine of the user's own network, directly, over https and behind a redirect of the
// catalogue's own), and a book whose download drips without end. It records which answers the
// client left before their end.

import { FAKE_HOST, json, startHttpFake } from './http-fake.mjs';

const DRIP_MS = 200;
export const HUGE_LISTING_BYTES = 16 * 1_048_576 + 1;

export async function startHostileCatalogue({ local }) {
  const left = [];
  let origin = '';
  const drip = (url, response, type) => {
    response.writeHead(200, { 'Content-Type': type });
    response.write(type.startsWith('application/json') ? '{"count":1,"results":[' : 'PK');
    const timer = setInterval(() => response.write(' '), DRIP_MS);
    response.once('close', () => {
      clearInterval(timer);
      left.push(url.pathname + url.search);
    });
  };
  const book = () => ({
    id: 7,
    title: 'The Slow Road',
    authors: [{ name: 'Loam, Ida' }],
    subjects: [],
    formats: {
      'application/epub+zip': `${origin}/files/slow.epub`,
      'image/jpeg': `${local}/direct.jpg`,
    },
  });
  const covered = (cover) => ({ ...book(), id: book().id + cover.length, formats: { ...book().formats, 'image/jpeg': cover } });

  const fake = await startHttpFake(async ({ url }, response) => {
    if (url.pathname === '/books/') {
      const topic = url.searchParams.get('topic');
      if (topic === 'drip') return drip(url, response, 'application/json; charset=UTF-8');
      if (topic === 'huge') {
        response.writeHead(200, { 'Content-Type': 'application/json; charset=UTF-8' });
        return response.end(`{"count":0,"results":[],"pad":"${'x'.repeat(HUGE_LISTING_BYTES)}"}`);
      }
      const https = local.replace(/^http:/, 'https:');
      const results = [book(), covered(`${https}/tls.jpg`), covered(`${origin}/covers/moved.jpg`)];
      return json(response, 200, { count: results.length, next: null, previous: null, results });
    }
    if (url.pathname === '/covers/moved.jpg') return response.writeHead(302, { Location: `${local}/moved.jpg` }).end();
    if (url.pathname === '/files/slow.epub') return drip(url, response, 'application/epub+zip');
    return response.writeHead(404).end();
  });
  origin = fake.origin;
  return { ...fake, left, host: FAKE_HOST };
}
