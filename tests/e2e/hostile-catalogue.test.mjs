// A slow or hostile catalogue through the real program: a listing that never ends is cancelled by the
// next one, a listing past 16 MiB is refused, a download that never ends is cancelled from its
// "Fetching…" button, and cover addresses that point into the user's own network (directly, over
// https, or behind the catalogue's own redirect) make no request leave for that network.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openReader, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { startHostileCatalogue } from '../fakes/fake-hostile-catalogue.mjs';
import { startRecordingListener } from '../fakes/recording-listener.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;
// Stands for a machine of the user's own network.
const LOCAL_HOST = '127.0.0.3';
// Longer than the covers of a drawn listing take to be asked for.
const COVER_WAIT_MS = 1500;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, what, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    assert.ok(Date.now() < deadline, `never: ${what}`);
    await pause(100);
  }
}

describe('a slow or hostile catalogue', { skip }, () => {
  let app;
  let local;
  let fake;
  reportFailures(() => app);

  before(async () => {
    local = await startRecordingListener({ host: LOCAL_HOST });
    fake = await startHostileCatalogue({ local: local.origin });
    app = await launch();
    await openReader(app, { needs: ['switchLibTab', 'gutenbergLoad'], timeoutMs: READY_MS });
    await app.script((origin) => localStorage.setItem('orvel_gutendex_url', origin), fake.origin);
    await app.script(() => {
      window.toggleLibrary();
      window.switchLibTab('gutenberg', document.getElementById('lib-tab-gutenberg'));
    });
  });
  after(async () => {
    await app?.close();
    await fake?.close();
    await local?.close();
  });

  it('cancels a listing that never ends when the next begins, and fetches no cover from the local network', async () => {
    const books = (topic) => `${fake.origin}/books/?topic=${topic}`;
    await app.script((address) => { window.gutenbergLoad(address); }, books('drip'));
    await waitFor(() => fake.requests.some((r) => r.url.searchParams.get('topic') === 'drip'), 'the dripping listing asked for');
    assert.equal(await app.script(() => document.getElementById('gb-status').textContent), 'Searching Gutenberg…');

    await app.script((address) => { window.gutenbergLoad(address); }, books('fiction'));
    await waitForScript(app, () => document.querySelectorAll('#gb-results .gb-card').length === 3 && document.getElementById('gb-status').hidden, []);
    await waitFor(() => fake.left.includes('/books/?topic=drip'), 'the dripping listing cancelled');

    // The catalogue's own cover address is asked for; its redirect into the local network is not followed.
    await waitFor(() => fake.requests.some((r) => r.url.pathname === '/covers/moved.jpg'), 'the catalogue\'s own cover asked for');
    await pause(COVER_WAIT_MS);
    assert.deepEqual(local.connections(), [], 'no request reached the local network');
    assert.equal(await app.script(() => document.querySelectorAll('#gb-results img.gb-cover').length), 0);
    assert.equal(await app.script(() => document.querySelectorAll('#gb-results .gb-cover-placeholder').length), 3);
  });

  it('refuses a listing larger than 16 MiB', async () => {
    await app.script((address) => { window.gutenbergLoad(address); }, `${fake.origin}/books/?topic=huge`);
    await waitForScript(app, () => document.getElementById('gb-status').textContent
      === `Error: the answer is too large (more than ${16 * 1048576} bytes)`, [], READY_MS);
    assert.equal(await app.script(() => document.querySelectorAll('#gb-results .gb-card').length), 0);
  });

  it('cancels a download that never ends from its "Fetching…" button', async () => {
    await app.script((address) => { window.gutenbergLoad(address); }, `${fake.origin}/books/?topic=fiction`);
    await waitForScript(app, () => document.querySelectorAll('#gb-results .gb-card').length === 3, []);
    await click(app, '#gb-results .gb-card .gb-btn.primary');
    await waitFor(() => fake.requests.some((r) => r.url.pathname === '/files/slow.epub'), 'the download asked for');
    await waitForScript(app, () => document.querySelector('#gb-results .gb-card .gb-btn.primary').textContent === 'Fetching…', []);
    await click(app, '#gb-results .gb-card .gb-btn.primary');
    await waitForToastMatching(app, '^Download cancelled$');
    await waitFor(() => fake.left.includes('/files/slow.epub'), 'the download cancelled');
    assert.deepEqual(await app.script(() => {
      const button = document.querySelector('#gb-results .gb-card .gb-btn.primary');
      return [button.textContent, button.disabled, document.getElementById('library-modal').classList.contains('open'), window.state.fileName];
    }), ['Open EPUB', false, true, '']);
    assert.equal(fake.requests.filter((r) => r.url.pathname === '/files/slow.epub').length, 1, 'the second click only cancels');
  });
});
