// Read-aloud in the real program, heard: the run's ALSA default device is the `file` plugin (its
// slave the null device) writing a WAV, and the automatic audio sink is made ALSA's, so whatever
// the web view's speech plays lands in that file, where sox measures its length and level.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, openTextBook, reportFailures, waitForTextPage } from './lib/page-helpers.js';

const run = promisify(execFile);
const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of read-aloud: ${skip}\n`);

const READY_MS = 40_000;
const SPEECH_MS = 60_000;

// A home whose ALSA default device records into `wav` (the WAV header's length stays unwritten
// while the device is open: sox is told to ignore it).
function recordingHome(root) {
  const home = join(root, 'home');
  for (const dir of ['.local/share', '.local/state', '.config', '.cache', 'e2e']) mkdirSync(join(home, dir), { recursive: true });
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  const wav = join(root, 'speech.wav');
  writeFileSync(join(home, '.asoundrc'), `pcm.!default {\n  type file\n  slave.pcm "null"\n  file "${wav}"\n  format "wav"\n}\n`);
  return { home, wav };
}

async function measure(wav) {
  const { stderr } = await run('sox', ['--ignore-length', wav, '-n', 'stat']);
  const field = (label) => Number(stderr.match(new RegExp(`${label}:\\s+(-?[\\d.]+)`))?.[1]);
  return { seconds: field('Length \\(seconds\\)'), peak: field('Maximum amplitude') };
}

// Three pages of short sentences (a text page holds 600 words).
const SENTENCES = Array.from({ length: 200 }, (_, i) => `The wagon crossed bridge number ${i + 1} at dawn.`).join(' ');

const status = (app) => app.script(() => document.getElementById('tts-status').textContent);

describe('read-aloud', { skip }, () => {
  let app;
  let folder;
  let book;
  let wav;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-tts-'));
    book = join(folder, 'sentences.txt');
    writeFileSync(book, `${SENTENCES}\n`);
    const recording = recordingHome(folder);
    wav = recording.wav;
    app = await launch({ home: recording.home, env: { GST_PLUGIN_FEATURE_RANK: 'alsasink:MAX' } });
    await openReader(app, { needs: ['loadTXT'], timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists the system voice, reads a text page to "Done" out loud, and stops when the page changes', async () => {
    await openTextBook(app, book);
    await app.script(() => window.toggleTTSBar());
    const listed = await app.waitFor(() => {
      const option = document.querySelector('#tts-voice option[value="kal"]');
      return option && document.getElementById('tts-voice').value === 'kal' && option.textContent;
    }, READY_MS);
    assert.equal(listed, '\u21e1 kal [en-US] \u2605');
    // The open bar probes the remote voice; it answers.
    await app.waitFor(() => /^(Voice ready|Ready)$/.test(document.getElementById('tts-status').textContent), READY_MS);

    const seen = await app.asyncScript((done) => {
      const shown = new Set();
      const watcher = new MutationObserver(() => {
        const text = document.getElementById('tts-status').textContent;
        shown.add(text);
        if (text === 'Done' || text.startsWith('Error')) {
          watcher.disconnect();
          done({ shown: [...shown], chunks: window.tts.chunks.length });
        }
      });
      watcher.observe(document.getElementById('tts-status'), { childList: true, characterData: true, subtree: true });
      window.ttsPlay();
    });
    assert.ok(seen.chunks > 1);
    assert.ok(seen.shown.includes(`1 / ${seen.chunks}`), JSON.stringify(seen.shown));
    assert.equal(seen.shown.at(-1), 'Done');

    const heard = await measure(wav);
    assert.ok(heard.seconds > 1, `the recording lasts ${heard.seconds} s`);
    assert.ok(heard.peak > 0.05, `the recording's peak is ${heard.peak}`);

    await app.script(() => window.ttsPlay());
    await app.waitFor(() => window.tts.speaking, SPEECH_MS);
    await app.script(() => window.nextPage());
    await waitForTextPage(app, 'sentences.txt', 2);
    assert.equal(await status(app), 'Ready');
    assert.equal(await app.script(() => window.tts.speaking), false);

    // Any other page change (here the page box's) ends the reading too.
    await app.script(() => window.ttsPlay());
    await app.waitFor(() => window.tts.speaking, SPEECH_MS);
    await app.script(() => window.goToPage(3));
    await waitForTextPage(app, 'sentences.txt', 3);
    assert.equal(await status(app), 'Ready');
  });
});
