// Raw bytes between the page and the host over the web-process byte channel, in the real program:
// every payload size arrives byte-exact in both directions, MuPDF's WebAssembly module comes through
// the channel, and only the app's own top frame ever holds the channel.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomFillSync } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { recordingDesktop, reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const APP_ID = 'com.mardenkeep.orvel-reader';

// Nothing, one byte, both sides of 64 KiB, and a book-sized payload.
const SIZES = [0, 1, 65535, 65536, 65537, 150 * 1048576];

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');


describe('bytes over the byte channel', { skip }, () => {
  let app;
  let scratch;
  let desktop;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-bytes-'));
    mkdirSync(join(scratch, 'tmp'));
    // A print copy is opened by the handler of its content: an empty one counts as plain text.
    desktop = recordingDesktop(scratch, ['application/pdf', 'application/octet-stream', 'text/plain']);
    app = await launch({ env: { ...desktop.env, TMPDIR: join(scratch, 'tmp') } });
    await app.open();
  });
  after(async () => {
    await app?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('arrive byte-exact both ways at every size: read_file and book_load to the page, book_save and print_open to the host', async () => {
    for (const size of SIZES) {
      const bytes = Buffer.alloc(size);
      randomFillSync(bytes);
      const expected = sha256(bytes);
      const source = join(scratch, `payload-${size}.bin`);
      writeFileSync(source, bytes);
      const id = `payload_${size}`;

      // One call a step: a book-sized payload takes each step seconds on a loaded machine, which
      // together could pass the driver's time for one command.
      const outcome = {};
      for (const step of ['read', 'save', 'print', 'load']) {
        const answer = await app.script(async (name, path, bookId, title) => {
          const { invoke } = window.__SHELL_IPC__;
          const digest = async (data) => {
            if (!(data instanceof Uint8Array)) return `not a Uint8Array: ${Object.prototype.toString.call(data)}`;
            const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
            return `${data.length}:${Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('')}`;
          };
          // The driver cannot carry a rejected promise back: a rejection's text is the answer.
          try {
            if (name === 'read') {
              window.__payload = await invoke('fs.read_file', { path });
              return { afterRead: await digest(window.__payload) };
            }
            if (name === 'save') await invoke('book_save', { id: bookId, bytes: window.__payload });
            if (name === 'print') await invoke('print_open', { name: title, bytes: window.__payload.buffer });
            if (name !== 'load') return {};
            window.__payload = null;
            return { afterLoad: await digest(await invoke('book_load', { id: bookId })) };
          } catch (reason) {
            return { rejected: String(reason) };
          }
        }, step, source, id, `payload ${size}`);
        Object.assign(outcome, answer);
        if (answer.rejected) break;
      }

      assert.deepEqual(outcome, { afterRead: `${size}:${expected}`, afterLoad: `${size}:${expected}` }, `${size} bytes to the page`);
      const stored = readFileSync(join(app.home, '.local/share', APP_ID, 'books', id));
      assert.equal(sha256(stored), expected, `${size} bytes stored by book_save`);
      const printed = readFileSync(join(app.home, 'runtime', 'Orvel', `payload ${size}.pdf`));
      assert.equal(sha256(printed), expected, `${size} bytes written by print_open`);
    }
  });

  it('sends only the bytes a view shows of its buffer', async () => {
    const stored = {};
    for (const [id, make] of [
      ['view_sub', 'subarray'],
      ['view_data', 'dataview'],
      ['view_wide', 'uint16'],
    ]) {
      const answer = await app.script(async (bookId, kind) => {
        const all = new Uint8Array([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
        const views = {
          subarray: all.subarray(3, 7),
          dataview: new DataView(all.buffer, 3, 4),
          uint16: new Uint16Array(all.buffer, 2, 2),
        };
        try {
          return { resolved: await window.__SHELL_IPC__.invoke('book_save', { id: bookId, bytes: views[kind] }) };
        } catch (reason) {
          return { rejected: String(reason) };
        }
      }, id, make);
      assert.deepEqual(answer, { resolved: null }, id);
      stored[id] = [...readFileSync(join(app.home, '.local/share', APP_ID, 'books', id))];
    }
    assert.deepEqual(stored, { view_sub: [3, 4, 5, 6], view_data: [3, 4, 5, 6], view_wide: [2, 3, 4, 5] });
  });

  it('refuses a call with bytes as any call is refused, and writes nothing', async () => {
    const outcome = await app.script(async () => {
      try {
        return { resolved: await window.__SHELL_IPC__.invoke('book_save', { id: '../escape', bytes: new Uint8Array([1, 2, 3]) }) };
      } catch (reason) {
        return { rejected: reason };
      }
    });
    assert.match(outcome.rejected ?? '', /invalid book id "\.\.\/escape"/);
    assert.equal(existsSync(join(app.home, '.local/share', APP_ID, 'escape')), false);
  });

  it('gives MuPDF its WebAssembly module, and refuses a path that is not an embedded file', async () => {
    assert.equal(await app.waitFor(() => document.documentElement.dataset.mupdf, 30_000), 'ready');
    const answer = await app.script(async () => {
      const { asset } = window.__SHELL_IPC__;
      const viaChannel = await asset('/assets/mupdf-wasm.wasm');
      const viaScheme = new Uint8Array(await (await fetch('/assets/mupdf-wasm.wasm')).arrayBuffer());
      const same = viaChannel.length === viaScheme.length && viaChannel.every((byte, i) => byte === viaScheme[i]);
      let missing;
      try {
        missing = await asset('/assets/no-such.wasm');
      } catch (reason) {
        missing = reason;
      }
      return { length: viaChannel.length, same, valid: WebAssembly.validate(viaChannel), missing };
    });
    assert.ok(answer.length > 1_000_000, `only ${answer.length} bytes`);
    assert.deepEqual({ same: answer.same, valid: answer.valid, missing: answer.missing },
      { same: true, valid: true, missing: 'no embedded file /assets/no-such.wasm' });
    assert.doesNotMatch(app.log(), /through the byte channel failed/);
  });

  // Last: it takes the window away from the app's page.
  it('is held by the app\'s top frame alone: not by its page code, a frame inside it, or another page', async () => {
    const inApp = await app.asyncScript(async (done) => {
      const frameHolds = (setUp) => new Promise((resolve) => {
        const frame = document.createElement('iframe');
        setUp(frame);
        frame.onload = () => {
          resolve([frame.contentWindow.location.href, typeof frame.contentWindow.__SHELL_BYTE_CHANNEL__]);
          frame.remove();
        };
        document.body.append(frame);
      });
      done({
        page: typeof window.__SHELL_BYTE_CHANNEL__,
        appFrame: await frameHolds((frame) => { frame.src = '/assets/main.css'; }),
        srcdocFrame: await frameHolds((frame) => { frame.srcdoc = '<p>inside</p>'; }),
      });
    });
    assert.deepEqual(inApp, {
      page: 'undefined',
      appFrame: ['orvel://app/assets/main.css', 'undefined'],
      srcdocFrame: ['about:srcdoc', 'undefined'],
    });

    await app.open('about:blank');
    assert.deepEqual(await app.script(() => [typeof window.__SHELL_BYTE_CHANNEL__, typeof window.__SHELL_IPC__]),
      ['undefined', 'undefined']);
  });
});
