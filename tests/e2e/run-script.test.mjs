// scripts/run started from another folder with a relative book path: the reader opens that book.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';
import { TITLED_PROPERTIES, makeTitledPdf } from '../fixtures/pdf.mjs';

const RUN_SCRIPT = resolve(dirname(fileURLToPath(import.meta.url)), '../../scripts/run');
const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;

// The script sets up and builds before it starts the program, and MuPDF loads before the book opens.
const BOOK_TIMEOUT_MS = 60_000;

describe('scripts/run', { skip }, () => {
  let app;
  let folder;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-run-'));
    mkdirSync(join(folder, 'shelf'));
    writeFileSync(join(folder, 'shelf', 'Tide Pools.pdf'), await makeTitledPdf(TITLED_PROPERTIES));
    // The driver starts this in place of the program: the user's shell, in the folder of the books.
    const user = join(folder, 'user-in-folder.sh');
    writeFileSync(user, `#!/bin/sh\ncd '${folder}' && exec '${RUN_SCRIPT}' "$@"\n`);
    chmodSync(user, 0o755);
    app = await launch({ binary: user, args: ['--automation', 'shelf/Tide Pools.pdf'] });
    await app.open();
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('opens a book named relative to the folder it was started in', async () => {
    const opened = await app.waitFor(() => state.pdfDoc && {
      fileName: state.fileName,
      title: document.getElementById('book-title').textContent,
    }, BOOK_TIMEOUT_MS);
    assert.deepEqual(opened, { fileName: 'Tide Pools.pdf', title: TITLED_PROPERTIES.title });
  });
});
