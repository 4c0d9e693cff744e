// The sync engine against the fake authorization server and drives, with the host's parts (loopback
// listener, token request, credential store, store file) stood in for by small in-memory versions and
// a browser that follows the consent redirect.

import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { makeCloudSync } from '../../lib/cloud/cloud-sync.js';
import { startFakeDrives } from '../../../tests/fakes/fake-drives.mjs';
import { startFakeOAuth } from '../../../tests/fakes/fake-oauth.mjs';

function makeHome({ oauth, drives, settings = {} }) {
  const home = { credentials: new Map(), storeFile: new Map(), statuses: [], applied: [], local: { books: ['here'] }, clock: 1_000_000, consentsShown: 0 };
  const listeners = new Set();
  const timers = [];
  const values = {
    orvel_gdrive_client_id: 'client-1', orvel_gdrive_client_secret: 'secret-1',
    orvel_gdrive_consent_host: oauth.origin, orvel_gdrive_token_host: oauth.origin, orvel_gdrive_api_host: drives.origin,
    ...settings,
  };
  // The browser: opens the consent address and follows its redirect to the loopback address, which the
  // host's listener would turn into the oauth-code event.
  async function openUrl(url) {
    const consent = await fetch(url, { redirect: 'manual' });
    home.consentsShown += 1;
    const location = consent.headers.get('location');
    if (!location) return;
    const query = new URL(location).searchParams;
    const payload = { code: query.get('code') ?? '', error: query.get('error') ?? '', state: query.get('state') ?? '' };
    for (const handler of [...listeners]) handler({ event: 'oauth-code', payload });
  }
  const commands = {
    oauth_loopback_start: async () => 40000,
    oauth_token_request: async ({ url, form }) => (await fetch(url, { method: 'POST', body: new URLSearchParams(form) })).text(),
    credential_read: async ({ key }) => home.credentials.get(key) ?? null,
    credential_write: async ({ key, value }) => { home.credentials.set(key, value); },
    credential_delete: async ({ key }) => { home.credentials.delete(key); },
  };
  home.sync = makeCloudSync({
    invoke: (command, args) => commands[command](args ?? {}),
    listen: async (event, handler) => {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    openUrl,
    openStore: async () => ({
      get: async (key) => structuredClone(home.storeFile.get(key)),
      set: async (key, value) => { home.storeFile.set(key, structuredClone(value)); },
      delete: async (key) => { home.storeFile.delete(key); },
      save: async () => {},
    }),
    fetch,
    crypto: webcrypto,
    setting: (name) => values[name],
    now: () => home.clock,
    setTimeout: (run, ms) => timers.push({ run, ms }),
    clearTimeout: () => {},
    buildBackup: async () => ({ _orvel: true, version: 3, ...home.local }),
    applyBackup: async (data) => { home.applied.push(data); },
    fmtTime: (ms) => `t${ms}`,
    paint: (view) => { home.view = view; },
    setStatus: (text, isError) => home.statuses.push(isError ? `!${text}` : text),
    log: () => {},
  });
  home.timers = timers;
  home.tokens = () => JSON.parse(home.credentials.get('tokens:gdrive') ?? 'null');
  home.status = () => home.statuses.at(-1);
  return home;
}

describe('cloud sync through the fake drive', () => {
  let drives;
  let oauth;
  before(async () => {
    drives = await startFakeDrives({ tokens: new Set() });
    oauth = await startFakeOAuth({ clientId: 'client-1', clientSecret: 'secret-1', drives });
  });
  after(async () => { await oauth.close(); await drives.close(); });
  beforeEach(() => {
    drives.files.clear();
    Object.assign(oauth.behaviour, { consent: 'allow', token: 'normal', expiresIn: 3600 });
  });

  it('links, creates folder and file at the first sync, and a second home pulls them', async () => {
    const first = makeHome({ oauth, drives });
    await first.sync.connect('gdrive');
    assert.match(first.status(), /^✓ Synced t1000000$/);
    assert.equal(first.view.active, 'gdrive');
    assert.ok(first.tokens().refresh_token);
    assert.equal(first.storeFile.get('meta:gdrive').lastSync, 1_000_000);
    assert.ok(!JSON.stringify([...first.storeFile]).includes(first.tokens().access_token), 'no token in the store file');
    const [file] = drives.backupFiles();
    assert.deepEqual(file.parents, [drives.folder().id]);

    const second = makeHome({ oauth, drives });
    second.local = { books: ['there'] };
    await second.sync.connect('gdrive');
    assert.deepEqual(second.applied.map((d) => d.books), [['here']]);
    assert.equal(drives.backupFiles().length, 1, 'the second push updates the one file');
    assert.deepEqual(JSON.parse(drives.backupFiles()[0].content).books, ['there']);
  });

  it('refreshes a token about to expire and keeps the tokens when the refresh is refused', async () => {
    oauth.behaviour.expiresIn = 30;
    const home = makeHome({ oauth, drives });
    await home.sync.connect('gdrive');
    const before = home.tokens();
    assert.notEqual(before.access_token, undefined);
    assert.equal(await home.sync.validToken('gdrive') === before.access_token, false, 'a token with 30 s left is refreshed');
    assert.notEqual(home.tokens().refresh_token, before.refresh_token, 'the refresh token rotated');

    oauth.behaviour.expiresIn = 120;
    const kept = makeHome({ oauth, drives });
    await kept.sync.connect('gdrive');
    assert.equal(await kept.sync.validToken('gdrive'), kept.tokens().access_token, 'two minutes left: no refresh');

    oauth.behaviour.token = 'invalid_grant';
    home.clock += 3_600_000;
    const stored = home.credentials.get('tokens:gdrive');
    await home.sync.syncNow();
    assert.equal(home.status(), '!Sync failed: invalid_grant');
    assert.equal(home.credentials.get('tokens:gdrive'), stored);
  });

  it('reports the sign-in failures', async () => {
    const cases = [
      ['deny', '!Could not link Google Drive: access_denied'],
      ['wrong-state', '!Could not link Google Drive: OAuth state mismatch'],
      ['no-code', '!Could not link Google Drive: No authorization code returned'],
    ];
    for (const [consent, status] of cases) {
      oauth.behaviour.consent = consent;
      const home = makeHome({ oauth, drives });
      await home.sync.connect('gdrive');
      assert.equal(home.status(), status, consent);
      assert.equal(home.credentials.size, 0);
    }
    oauth.behaviour.consent = 'no-answer';
    const waiting = makeHome({ oauth, drives });
    const linking = waiting.sync.connect('gdrive');
    // The sign-in waits once its consent page has been shown, which takes real requests.
    while (waiting.consentsShown === 0) await new Promise((resolve) => setImmediate(resolve));
    waiting.timers.find((t) => t.ms === 300_000).run();
    await linking;
    assert.equal(waiting.status(), '!Could not link Google Drive: Sign-in timed out');
  });

  it('stops before the push when the cloud file is not a backup', async () => {
    drives.addFile({ name: 'library.orvel', parents: ['root'] }, '{"something":"else"}');
    const home = makeHome({ oauth, drives });
    await home.sync.connect('gdrive');
    assert.equal(home.status(), '!Sync failed: Remote file is not a valid .orvel backup');
    assert.equal(drives.backupFiles()[0].content.toString(), '{"something":"else"}');
  });

  it('refuses a cloud file past 64 MiB before merging anything, and leaves it as it is', async () => {
    drives.addFile({ name: 'library.orvel', parents: ['root'] }, Buffer.alloc(64 * 1024 * 1024 + 1, 0x20));
    const home = makeHome({ oauth, drives });
    await home.sync.connect('gdrive');
    assert.equal(home.status(), '!Sync failed: Remote file is larger than 64 MiB');
    assert.deepEqual([home.applied.length, drives.backupFiles()[0].content.length], [0, 64 * 1024 * 1024 + 1]);
  });

  it('sends nothing to an endpoint that is plain http on another machine', async () => {
    const before = oauth.requests.length;
    const home = makeHome({ oauth, drives, settings: { orvel_gdrive_token_host: 'http://192.0.2.1' } });
    await home.sync.connect('gdrive');
    assert.equal(home.status(), '!Could not link Google Drive: http://192.0.2.1/token must use https, or http to this machine');
    assert.equal(oauth.requests.length, before);
  });

  it('finds the linked provider, schedules one start-up sync, and forgets everything on disconnect', async () => {
    const home = makeHome({ oauth, drives, settings: { orvel_onedrive_client_id: 'od' } });
    home.credentials.set('tokens:onedrive', JSON.stringify({ refresh_token: 'r' }));
    home.credentials.set('tokens:gdrive', JSON.stringify({ refresh_token: 'r' }));
    await home.sync.start();
    await home.sync.start();
    assert.equal(home.view.active, 'gdrive');
    assert.equal(home.status(), 'Linked — not yet synced');
    assert.equal(home.timers.filter((t) => t.ms === 1500).length, 1);
    home.sync.scheduleSync();
    assert.equal(home.timers.at(-1).ms, 4000);
    await home.sync.disconnect();
    assert.deepEqual([home.view.active, home.credentials.has('tokens:gdrive'), home.status()], [null, false, 'Not linked']);

    const unconfigured = makeHome({ oauth, drives, settings: { orvel_gdrive_client_id: 'PASTE_ID' } });
    unconfigured.credentials.set('tokens:gdrive', JSON.stringify({ refresh_token: 'r' }));
    assert.equal(await unconfigured.sync.refreshActive(), null);
    assert.deepEqual(unconfigured.view.providers.map((p) => p.configured), [false, false]);
  });
});
