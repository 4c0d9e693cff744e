// Every plugin called from the real program's page under its grant, and what the grants refuse.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';
import { recordingDesktop } from './lib/recording-desktop.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const APP_ID = 'com.mardenkeep.orvel-reader';

// Calls a command in the page and tells how the promise settled.
function call(app, command, args) {
  return app.script(async (name, callArgs) => {
    try {
      const value = await window.__SHELL_IPC__.invoke(name, callArgs);
      return { resolved: value instanceof Uint8Array ? { bytes: value.length, first: value[0], last: value[value.length - 1] } : value };
    } catch (reason) {
      return { rejected: String(reason), type: typeof reason };
    }
  }, command, args);
}

describe('the plugins from the page', { skip }, () => {
  let app;
  let scratch;
  let desktop;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-plugins-'));
    desktop = recordingDesktop(scratch);
    app = await launch({ args: ['--automation'], env: desktop.env });
    await app.open();
  });
  after(async () => {
    await app?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('sql: opens the library database with its tables and refuses ATTACH', async () => {
    assert.deepEqual(await call(app, 'sql.load', { db: 'sqlite:orvel.db' }), { resolved: 'sqlite:orvel.db' });
    const tables = await call(app, 'sql.select', { db: 'sqlite:orvel.db', query: "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN (?, ?, ?, ?) ORDER BY name", values: ['bookmarks', 'highlights', 'library', 'sessions'] });
    assert.deepEqual(tables.resolved.map((row) => row.name), ['bookmarks', 'highlights', 'library', 'sessions']);
    const attach = await call(app, 'sql.execute', { db: 'sqlite:orvel.db', query: `ATTACH DATABASE '${join(scratch, 'evil.db')}' AS evil`, values: [] });
    assert.equal(attach.type, 'string');
    assert.equal(existsSync(join(scratch, 'evil.db')), false);
    assert.ok((await call(app, 'sql.load', { db: 'sqlite:/tmp/other.db' })).rejected);
  });

  it('store: keeps entries in order in a file of the data folder, and refuses a path', async () => {
    const rid = (await call(app, 'store.load', { path: 'e2e-store.json' })).resolved;
    for (const [key, value] of [['b', 1], ['a', { x: [1, 2] }]]) await call(app, 'store.set', { rid, key, value });
    assert.deepEqual(await call(app, 'store.save', { rid }), { resolved: null });
    assert.deepEqual(await call(app, 'store.entries', { rid }), { resolved: [['b', 1], ['a', { x: [1, 2] }]] });
    const file = join(app.home, '.local/share', APP_ID, 'e2e-store.json');
    assert.deepEqual(Object.keys(JSON.parse(readFileSync(file, 'utf8'))), ['b', 'a']);
    assert.ok((await call(app, 'store.load', { path: '../outside.json' })).rejected);
  });

  it('fs: reads a 150 MiB file as raw bytes and refuses a folder', async () => {
    const big = join(scratch, 'big.bin');
    execFileSync('truncate', ['-s', String(150 * 1048576), big]);
    writeFileSync(big, Buffer.from([7]), { flag: 'r+' });
    assert.deepEqual(await call(app, 'fs.read_file', { path: big }), { resolved: { bytes: 150 * 1048576, first: 7, last: 0 } });
    const folder = await call(app, 'fs.read_file', { path: scratch });
    assert.match(folder.rejected, /not a regular file/);
  });

  it('refuses commands that were never granted and addresses outside the scopes', async () => {
    for (const [command, args] of [
      ['fs.write_file', { path: join(scratch, 'x'), data: [1] }],
      ['fs.remove', { path: scratch }],
      ['opener.open_path', { path: '/etc/passwd' }],
      ['shell.execute', { program: 'sh' }],
    ]) {
      const outcome = await call(app, command, args);
      assert.equal(outcome.type, 'string', command);
      assert.match(outcome.rejected, new RegExp(command.replace('.', '\\.')), command);
    }
    for (const [command, args] of [
      ['http.fetch', { url: 'ftp://127.0.0.2/file', method: 'GET', headers: [] }],
      ['http.fetch', { url: 'file:///etc/passwd', method: 'GET', headers: [] }],
      ['opener.open_url', { url: 'file:///etc/passwd' }],
      ['opener.open_url', { url: '/etc/passwd' }],
    ]) {
      const outcome = await call(app, command, args);
      assert.match(outcome.rejected ?? '', /not allowed|outside|cannot open/, `${command} ${args.url}`);
    }
  });

  it('opener: hands a web address to the system\'s default handler', async () => {
    assert.deepEqual(await call(app, 'opener.open_url', { url: 'https://example.org/paper?id=1' }), { resolved: null });
    const giveUp = Date.now() + 10_000;
    while (!existsSync(desktop.log) && Date.now() < giveUp) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(readFileSync(desktop.log, 'utf8').trim(), 'https://example.org/paper?id=1');
  });

  it('events: one emitted through the host reaches the page\'s listener', async () => {
    const received = await app.script(async () => {
      const seen = [];
      const unlisten = await window.__SHELL_IPC__.listen('e2e-ping', ({ payload }) => seen.push(payload));
      await window.__SHELL__.event.emit('e2e-ping', { n: 1 });
      await new Promise((resolve) => setTimeout(resolve, 200));
      await unlisten();
      await window.__SHELL__.event.emit('e2e-ping', { n: 2 });
      await new Promise((resolve) => setTimeout(resolve, 200));
      return seen;
    });
    assert.deepEqual(received, [{ n: 1 }]);
  });
});
