// The harness against the real program: the driver commands that later tests lean on, and a run
// that ends without leaving a process behind.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the harness: ${skip}\n`);

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

describe('the harness driving the program', { skip }, () => {
  let app;
  reportFailures(() => app);
  before(async () => {
    app = await launch();
    await app.open();
  });
  after(() => app?.close());

  it('types into and clicks elements of the page', async () => {
    await app.script(() => {
      const input = Object.assign(document.createElement('input'), { id: 'e2e-input' });
      const button = Object.assign(document.createElement('button'), { id: 'e2e-button', textContent: 'go' });
      button.addEventListener('click', () => { button.dataset.clicked = input.value; });
      document.body.prepend(input, button);
    });
    await app.session.sendKeys(await app.session.findElement('#e2e-input'), 'Moby Dick');
    await app.session.click(await app.session.findElement('#e2e-button'));
    assert.equal(await app.script(() => document.getElementById('e2e-button').dataset.clicked), 'Moby Dick');
  });

  it('answers async scripts through their callback', async () => {
    assert.equal(await app.asyncScript((n, done) => setTimeout(() => done(n * 2), 10), 21), 42);
  });

  it('carries the page error message in a failed script', async () => {
    await assert.rejects(app.script(() => { throw new Error('no such shelf'); }), /javascript error: no such shelf/);
  });

  it('takes a screenshot of the whole 800 × 600 page as a PNG', async () => {
    const png = await app.screenshot();
    assert.deepEqual([...png.subarray(0, 8)], PNG_SIGNATURE);
    // The IHDR chunk comes first: width and height right after its type.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [800, 600]);
  });

  it('leaves no process of the run behind once closed', async () => {
    const pid = app.pid();
    await app.close();
    assert.equal(await app.waitForExit(), 0, 'the program did not end by itself');
    assert.equal(app.isRunning(), false, `the program (pid ${pid}) is still running`);
    assert.deepEqual(app.processes(), []);
  });
});
