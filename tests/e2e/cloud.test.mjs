// The cloud sync through the real program: two homes, each with its own keyring, linked to the same
// fake drive through a browser that follows the fake consent page's redirect to the host's listener.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, recordingDesktop, reportFailures, waitForScript } from './lib/page-helpers.js';
import { startKeyring } from './lib/keyring.js';
import { startFakeDrives } from '../fakes/fake-drives.mjs';
import { startFakeOAuth } from '../fakes/fake-oauth.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;
// A sign-in runs a browser process and several requests through the host: generous on a loaded machine.
const SYNC_MS = 60_000;
const CLIENT = { id: 'e2e-client.apps', secret: 'e2e-secret' };

// The system browser: logs the address, then does what a browser does with the consent page's answer.
function followingBrowser(root) {
  const desktop = recordingDesktop(root, ['x-scheme-handler/http', 'x-scheme-handler/https']);
  const script = join(root, 'follow.mjs');
  writeFileSync(script, `const consent = await fetch(process.argv[2], { redirect: 'manual' });
const next = consent.headers.get('location');
if (next) await fetch(next).then((r) => r.text());
`);
  const handler = join(root, 'handler');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${desktop.log}'\nexec '${process.execPath}' '${script}' "$1"\n`);
  chmodSync(handler, 0o755);
  return desktop;
}

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    // Regular files only: the run's folder also holds the program's socket, which has no content to read.
    if (entry.isDirectory()) return filesUnder(path);
    return entry.isFile() ? [path] : [];
  });
}

describe('cloud sync through the real program', { skip }, () => {
  let drives;
  let oauth;
  const homes = [];
  let current = null;
  reportFailures(() => current);

  async function startHome(settings) {
    const root = mkdtempSync(join(tmpdir(), 'orvel-cloud-'));
    const keyring = await startKeyring(root);
    const desktop = followingBrowser(root);
    const app = await launch({ env: { ...desktop.env, ...keyring.env } });
    const home = { root, keyring, app };
    homes.push(home);
    current = app;
    await openReader(app, { needs: ['orvelCloudConnect'], timeoutMs: READY_MS });
    await app.script((values) => {
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, {
      orvel_gdrive_client_id: CLIENT.id, orvel_gdrive_client_secret: CLIENT.secret,
      orvel_gdrive_consent_host: oauth.origin, orvel_gdrive_token_host: oauth.origin, orvel_gdrive_api_host: drives.origin,
      ...settings,
    });
    return home;
  }

  const status = (app) => app.script(() => document.getElementById('cloud-sync-status').textContent);
  const waitForStatus = (app, pattern) => waitForScript(app, (source) => {
    const text = document.getElementById('cloud-sync-status').textContent;
    return new RegExp(source).test(text) && text;
  }, [pattern.source], SYNC_MS);

  before(async () => {
    drives = await startFakeDrives({ tokens: new Set() });
    oauth = await startFakeOAuth({ clientId: CLIENT.id, clientSecret: CLIENT.secret, drives });
  });

  after(async () => {
    for (const { app, keyring, root } of homes) {
      await app.close();
      keyring.stop();
      rmSync(root, { recursive: true, force: true });
    }
    await oauth?.close();
    await drives?.close();
  });

  it('links Google Drive, and a second home gets the first one\'s highlights while keeping its own', async () => {
    const first = await startHome({ orvel_theme: 'sepia' });
    await first.app.script(() => {
      window.state.highlights = [{ id: 'h-first', bookKey: 'k1', page: 1, text: 'from the first home', color: 'yellow' }];
      window.persist();
    });
    await first.app.script(() => { window.orvelCloudConnect('gdrive'); });
    await waitForStatus(first.app, /^✓ Synced /);
    const folder = drives.folder();
    assert.ok(folder, 'the folder was made');
    const [file] = drives.backupFiles();
    assert.deepEqual(file.parents, [folder.id]);
    assert.ok(JSON.parse(file.content).highlights.some((h) => h.id === 'h-first'));
    assert.equal(await first.app.script(() => document.getElementById('cloud-sync-badge').textContent), '· Google Drive');

    const second = await startHome({ orvel_theme: 'dark' });
    await second.app.script(() => { window.orvelCloudConnect('gdrive'); });
    await waitForStatus(second.app, /^✓ Synced /);
    assert.deepEqual(await second.app.script(() => [window.state.highlights.map((h) => h.id), localStorage.getItem('orvel_theme')]),
      [['h-first'], 'dark']);
    assert.equal(drives.backupFiles().length, 1);

    // No token is kept anywhere but in the keyring: not in local storage, the store files or the log.
    const tokens = [...drives.tokens, ...oauth.refreshTokens];
    for (const { app } of [first, second]) {
      assert.ok(!app.log().includes(CLIENT.secret), 'the client secret is never logged');
      const storage = await app.script(() => JSON.stringify({ ...localStorage }));
      const files = filesUnder(app.home).filter((path) => statSync(path).size < 50_000_000);
      for (const token of tokens) {
        assert.ok(!storage.includes(token), 'local storage');
        for (const path of files) assert.ok(!readFileSync(path, 'latin1').includes(token), path);
      }
    }
  });

  it('keeps a rename made here when the other home opened the book later, and a highlight deleted here stays deleted', async () => {
    const [first, second] = homes;
    const BOOK = { id: 'shared_pdf_4096', name: 'shared.pdf', title: 'Shared', fileType: 'pdf', size: 4096, folder: 'Old', lastOpened: 1000, lastPage: 1, totalPages: 20 };
    // A sync the debounce started may still be running (it may have pulled before the other home's
    // push): the sync asked for here starts only once none runs, so that it sees everything done so far.
    const syncNow = async (app) => {
      await waitForScript(app, () => {
        if (document.getElementById('cloud-sync-now-btn').disabled) return false;
        document.getElementById('cloud-sync-status').textContent = '';
        window.orvelCloudSyncNow();
        return true;
      }, [], SYNC_MS);
      await waitForScript(app, () => /^(✓ Synced|Sync failed)/.test(document.getElementById('cloud-sync-status').textContent)
        && !document.getElementById('cloud-sync-now-btn').disabled, [], SYNC_MS);
      assert.match(await status(app), /^✓ Synced /);
    };
    await first.app.script(async (book) => {
      await window.libPut(book);
      window.state.highlights.push({ id: 1700000000101, bookKey: 'k1', page: 2, text: 'soon deleted', color: 'rose' });
      window.persist();
    }, BOOK);
    await syncNow(first.app);
    await syncNow(second.app);
    assert.deepEqual(await second.app.script(async () => [(await window.libGet('shared_pdf_4096'))?.folder, window.state.highlights.map((h) => h.id)]),
      ['Old', ['h-first', 1700000000101]]);

    // Here: the folder renamed and the highlight deleted, not yet pushed. There: the book opened later, on page 9.
    await first.app.script(async () => {
      await window.doRenameFolder('Old', 'New');
      window.deleteHighlight(1700000000101);
    });
    await second.app.script(() => window.libUpdate('shared_pdf_4096', { lastOpened: Date.now(), lastPage: 9 }));
    await syncNow(second.app);
    await syncNow(first.app);

    const here = await first.app.script(async () => [await window.libGet('shared_pdf_4096'), window.state.highlights.map((h) => h.id)]);
    assert.deepEqual([here[0].folder, here[0].lastPage, here[1]], ['New', 9, ['h-first']]);
    // The other home deletes nothing: it keeps the highlight and takes the rename.
    await syncNow(second.app);
    assert.deepEqual(await second.app.script(async () => [(await window.libGet('shared_pdf_4096')).folder, window.state.highlights.map((h) => h.id)]),
      ['New', ['h-first', 1700000000101]]);
    // And the next pull here still leaves it out.
    await syncNow(first.app);
    assert.deepEqual(await first.app.script(() => window.state.highlights.map((h) => h.id)), ['h-first']);
  });

  it('reports a refused refresh and a cloud file that is not a backup', async () => {
    const [first, second] = homes;
    oauth.behaviour.token = 'invalid_grant';
    await first.app.script(() => {
      // Expiry forces the refresh; the record stays in the keyring.
      return window.OrvelNative.invoke('credential_read', { key: 'tokens:gdrive' }).then((text) => {
        const record = JSON.parse(text);
        record.expires_at = 0;
        return window.OrvelNative.invoke('credential_write', { key: 'tokens:gdrive', value: JSON.stringify(record) });
      });
    });
    await first.app.script(() => { window.orvelCloudSyncNow(); });
    assert.equal(await waitForStatus(first.app, /^Sync failed/), 'Sync failed: invalid_grant');
    oauth.behaviour.token = 'normal';

    const [file] = drives.backupFiles();
    file.content = Buffer.from('{"notes":"something else"}');
    await second.app.script(() => { window.orvelCloudSyncNow(); });
    assert.equal(await waitForStatus(second.app, /^Sync failed/), 'Sync failed: Remote file is not a valid .orvel backup');
    assert.equal(drives.backupFiles()[0].content.toString(), '{"notes":"something else"}');
  });

  it('shows a denied consent as the link\'s failure', async () => {
    const [, second] = homes;
    await second.app.script(() => window.orvelCloudDisconnect());
    assert.equal(await status(second.app), 'Not linked');
    oauth.behaviour.consent = 'deny';
    await second.app.script(() => { window.orvelCloudConnect('gdrive'); });
    assert.equal(await waitForStatus(second.app, /^Could not link/), 'Could not link Google Drive: access_denied');
    oauth.behaviour.consent = 'allow';
  });
});
