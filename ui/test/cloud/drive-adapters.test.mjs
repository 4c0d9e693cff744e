import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { makeGoogleDrive, makeOneDrive, UPLOAD_CHUNK } from '../../lib/cloud/drive-adapters.js';
import { startFakeDrives } from '../../../tests/fakes/fake-drives.mjs';

const TOKEN = 'test-access';
const big = (size) => JSON.stringify({ _orvel: true, text: 'x'.repeat(size) });

describe('Google Drive adapter', () => {
  let drives;
  let adapter;
  before(async () => { drives = await startFakeDrives(); });
  after(() => drives.close());
  beforeEach(() => {
    drives.files.clear();
    drives.requests.length = 0;
    drives.uploads.length = 0;
    adapter = makeGoogleDrive({ fetch, apiHost: drives.origin, crypto: webcrypto });
  });

  it('creates the folder, then the file in it, and reuses the folder id', async () => {
    assert.equal(await adapter.find(TOKEN), null);
    const made = await adapter.create(TOKEN, '{"_orvel":true}');
    const folder = drives.folder();
    assert.ok(folder);
    assert.deepEqual(drives.files.get(made.id).parents, [folder.id]);
    assert.equal(drives.files.get(made.id).content.toString(), '{"_orvel":true}');
    assert.equal(adapter.drive._gdFolderId, folder.id);

    const multipart = drives.requests.find((r) => r.url.searchParams.get('uploadType') === 'multipart');
    const boundary = /boundary=(orvel[A-Za-z0-9_-]{11})$/.exec(multipart.headers['content-type'])?.[1];
    assert.ok(boundary, multipart.headers['content-type']);
    assert.ok(multipart.body.toString().endsWith(`\r\n--${boundary}--`));

    const lookups = () => drives.requests.filter((r) => r.method === 'GET' && /mimeType/.test(r.url.searchParams.get('q') || '')).length;
    const before = lookups();
    await adapter.relocate(TOKEN, await adapter.find(TOKEN));
    assert.equal(lookups(), before, 'the cached folder id is used');
    assert.equal(drives.requests.filter((r) => r.method === 'PATCH').length, 0, 'a file in the folder is not moved');

    adapter.forget();
    assert.equal(adapter.drive._gdFolderId, null);
  });

  it('moves a file found outside the folder into it, then updates it', async () => {
    const stray = drives.addFile({ name: 'library.orvel', parents: ['root', 'other'] }, 'old');
    drives.addFile({ name: 'library.orvel', parents: ['root'] }, 'second');
    const found = await adapter.find(TOKEN);
    assert.equal(found.id, stray.id, 'the first listed file is used');
    await adapter.relocate(TOKEN, found);
    const move = drives.requests.find((r) => r.method === 'PATCH' && r.url.pathname === `/drive/v3/files/${stray.id}`);
    assert.deepEqual([...move.url.searchParams.keys()], ['addParents', 'removeParents', 'fields']);
    assert.deepEqual(stray.parents, [drives.folder().id]);
    const updated = await adapter.update(TOKEN, found.id, 'new');
    assert.equal(updated.id, stray.id);
    assert.equal(await adapter.download(TOKEN, stray.id), 'new');
  });

  it('sends a backup above 5 MiB in 5 MiB pieces, both for a new file and an update', async () => {
    const content = big(12 * 1024 * 1024);
    const made = await adapter.create(TOKEN, content);
    assert.equal(drives.files.get(made.id).content.length, content.length);
    await adapter.update(TOKEN, made.id, content.replace('x', 'y'));
    assert.equal(await adapter.download(TOKEN, made.id), content.replace('x', 'y'));
    assert.deepEqual(drives.uploads.map((u) => u.kind), ['chunked', 'chunked']);
    const pieces = drives.requests.filter((r) => r.url.pathname.startsWith('/upload-session/'));
    assert.equal(pieces.length, 6);
    assert.ok(pieces.every((p) => p.body.length === UPLOAD_CHUNK || p.body.length === content.length % UPLOAD_CHUNK));
    assert.equal(UPLOAD_CHUNK % (256 * 1024), 0);
    assert.equal(UPLOAD_CHUNK % (320 * 1024), 0);
  });

  it('names the step and the status of a failure', async () => {
    const cases = [
      [() => adapter.find('wrong-token'), 'Drive list failed: 401'],
      [() => adapter.download(TOKEN, 'missing'), 'Drive download failed: 404'],
      [() => adapter.update(TOKEN, 'missing', '{}'), 'Drive update failed: 404'],
      [() => adapter.create('wrong-token', '{}'), 'Drive folder lookup failed: 401'],
    ];
    for (const [run, message] of cases) await assert.rejects(run, { message });
    adapter.drive._gdFolderId = 'known';
    await assert.rejects(adapter.create('wrong-token', '{}'), (error) => error.message.startsWith('Drive create failed: 401 {'));
  });
});

describe('OneDrive adapter', () => {
  let drives;
  let adapter;
  before(async () => { drives = await startFakeDrives(); });
  after(() => drives.close());
  beforeEach(() => {
    drives.files.clear();
    drives.requests.length = 0;
    adapter = makeOneDrive({ fetch, apiHost: drives.origin });
  });

  it('finds nothing on an empty drive, then puts, finds and downloads through the content redirect', async () => {
    assert.equal(await adapter.find(TOKEN), null);
    const made = await adapter.create(TOKEN, '{"_orvel":true}');
    assert.ok(made.id && made.modifiedTime);
    const found = await adapter.find(TOKEN);
    assert.deepEqual(found, made);
    assert.equal(await adapter.download(TOKEN, found.id), '{"_orvel":true}');
    const again = await adapter.update(TOKEN, 'ignored', '{"_orvel":2}');
    assert.equal(again.id, made.id);
    assert.ok(drives.requests.some((r) => r.url.pathname.startsWith('/graph-download/')));
  });

  it('uploads above 5 MiB through an upload session, without the bearer token on its address', async () => {
    const content = big(11 * 1024 * 1024);
    const made = await adapter.create(TOKEN, content);
    assert.equal(await adapter.download(TOKEN, made.id), content);
    const pieces = drives.requests.filter((r) => r.url.pathname.startsWith('/graph-session/'));
    assert.equal(pieces.length, 3);
    assert.ok(pieces.every((p) => !p.headers.authorization));
  });

  it('reports a rejected upload with the status and the reply', async () => {
    await assert.rejects(adapter.create('wrong-token', '{}'), (error) => error.message.startsWith('OneDrive upload failed: 401 {'));
    await assert.rejects(adapter.find('wrong-token'), { message: 'OneDrive lookup failed: 401' });
    await assert.rejects(adapter.download(TOKEN, 'missing'), { message: 'OneDrive download failed: 404' });
  });
});
