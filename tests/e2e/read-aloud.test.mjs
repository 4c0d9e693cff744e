// Read-aloud in the real program, spoken by the host's synthesiser and heard: the run's ALSA default
// device is the `file` plugin (its slave the null device) appending the raw samples of every
// utterance to one file, where sox measures the speech's length and level. A second run has no
// device at all.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, openTextBook, reportFailures, waitForTextPage } from './lib/page-helpers.js';

const run = promisify(execFile);
const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of read-aloud: ${skip}\n`);

const READY_MS = 40_000;
const SPEECH_MS = 60_000;

// A home whose ALSA default device is `device` (an asoundrc's pcm definition).
function homeWithSound(root, device) {
  const home = join(root, 'home');
  for (const dir of ['.local/share', '.local/state', '.config', '.cache', 'e2e']) mkdirSync(join(home, dir), { recursive: true });
  mkdirSync(join(home, 'runtime'), { mode: 0o700 });
  writeFileSync(join(home, '.asoundrc'), `pcm.!default {\n${device}\n}\n`);
  return home;
}

// The synthesiser's samples: 16-bit mono at 22,050 Hz.
async function measure(recording) {
  const { stderr } = await run('sox', ['-t', 'raw', '-r', '22050', '-e', 'signed', '-b', '16', '-c', '1', recording, '-n', 'stat']);
  const field = (label) => Number(stderr.match(new RegExp(`${label}:\\s+(-?[\\d.]+)`))?.[1]);
  return { seconds: field('Length \\(seconds\\)'), peak: field('Maximum amplitude') };
}

// A page of two chunks whose words repeat, so that a mark at the first occurrence shows itself.
const SHORT = 'The cat sat on the mat and the dog sat by the door of the old house all day long. '
  + 'Then the cat and the dog sat on the mat together, and the day went by. The end.';
// Three pages of short sentences (a text page holds 600 words).
const SENTENCES = Array.from({ length: 200 }, (_, i) => `The wagon crossed bridge number ${i + 1} at dawn.`).join(' ');

const status = (app) => app.script(() => document.getElementById('tts-status').textContent);

// Starts reading and records every status text and every word mark (its text and its offset in
// the page's text) until `until` holds for a status text.
function playAndWatch(app, untilStatus) {
  return app.asyncScript((until, done) => {
    const viewer = document.getElementById('txt-viewer');
    const statusLine = document.getElementById('tts-status');
    const shown = [];
    const marks = [];
    const offsetOf = (mark) => {
      const walker = document.createTreeWalker(viewer, NodeFilter.SHOW_TEXT);
      let offset = 0;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (mark.contains(node)) return offset;
        offset += node.data.length;
      }
      return -1;
    };
    const watcher = new MutationObserver(() => {
      const text = statusLine.textContent;
      if (shown.at(-1) !== text) shown.push(text);
      const mark = document.getElementById('_tts_hl');
      if (mark && (marks.at(-1)?.offset !== offsetOf(mark))) marks.push({ word: mark.textContent, offset: offsetOf(mark) });
      if (new RegExp(until).test(text)) {
        watcher.disconnect();
        done({ shown, marks, chunks: window.tts.chunks.length });
      }
    });
    watcher.observe(statusLine, { childList: true, characterData: true, subtree: true });
    watcher.observe(viewer, { childList: true, subtree: true });
    window.ttsPlay();
  }, untilStatus);
}

describe('read-aloud through the host synthesiser', { skip }, () => {
  let app;
  let folder;
  let short;
  let long;
  let wav;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-tts-'));
    short = join(folder, 'short.txt');
    long = join(folder, 'sentences.txt');
    writeFileSync(short, `${SHORT}\n`);
    writeFileSync(long, `${SENTENCES}\n`);
    wav = join(folder, 'speech.raw');
    const home = homeWithSound(folder, `  type file\n  slave.pcm "null"\n  file "${wav}"\n  format "raw"\n  truncate false`);
    app = await launch({ home });
    await openReader(app, { needs: ['loadTXT'], timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists English voices, then every language with French among them, the book\'s language starred', async () => {
    await openTextBook(app, short);
    await app.script(() => window.toggleTTSBar());
    const english = await app.waitFor(() => {
      const options = [...document.querySelectorAll('#tts-voice option')];
      return options.length > 1 && options.map((option) => option.textContent);
    }, READY_MS);
    assert.ok(english.every((text) => /\[en(-[\w-]+)?\]/.test(text)), english.join(' | '));
    assert.ok(english.includes('English (Great Britain) [en-GB] \u2605'), english.join(' | '));
    assert.equal(await app.script(() => document.getElementById('tts-voice').value), 'English (Great Britain)');

    await app.script(() => window.ttsCycleLang());
    const groups = await app.script(() => Object.fromEntries([...document.querySelectorAll('#tts-voice optgroup')]
      .map((group) => [group.label, [...group.querySelectorAll('option')].map((option) => option.textContent)])));
    const french = Object.entries(groups).find(([label]) => label.startsWith('French'));
    assert.ok(french, Object.keys(groups).join(', '));
    assert.ok(french[1].includes('French (France) [fr-FR]'), french[1].join(' | '));
    assert.ok(Object.keys(groups).length > 20, `${Object.keys(groups).length} language groups`);
    await app.script(() => window.ttsCycleLang());
  });

  it('reads a text page to "Done" out loud, marking word after word where each is spoken', async () => {
    await app.script(() => {
      const rate = document.getElementById('tts-rate');
      rate.value = '2';
      window.ttsSetRate(rate.value);
    });
    const seen = await playAndWatch(app, '^(Done|Error)');
    assert.ok(seen.chunks > 1);
    assert.ok(seen.shown.includes(`1 / ${seen.chunks}`), JSON.stringify(seen.shown));
    assert.equal(seen.shown.at(-1), 'Done', JSON.stringify(seen.shown));
    assert.ok(seen.marks.length >= 10, JSON.stringify(seen.marks));
    // Every mark lies further on than the one before: a repeated word ("the", "sat") is marked where
    // it is being spoken, not at its first occurrence.
    assert.ok(seen.marks.every((mark, i) => i === 0 || mark.offset > seen.marks[i - 1].offset), JSON.stringify(seen.marks));
    assert.deepEqual(seen.marks.slice(0, 3).map((mark) => mark.word), ['The', 'cat', 'sat']);

    const heard = await measure(wav);
    assert.ok(heard.seconds > 3, `the recording lasts ${heard.seconds} s`);
    assert.ok(heard.peak > 0.05, `the recording's peak is ${heard.peak}`);
  });

  it('stops at once on a page turn, on any other page change and when another book opens', async () => {
    await openTextBook(app, long);
    const hasMark = () => Boolean(document.getElementById('_tts_hl'));
    const stopsBy = async (change) => {
      await app.script(() => window.ttsPlay());
      await app.waitFor(hasMark, SPEECH_MS);
      await change();
      assert.equal(await status(app), 'Ready');
      assert.equal(await app.script(() => window.tts.speaking), false);
      // Nothing more is played or marked.
      const size = statSync(wav).size;
      await sleep(700);
      assert.ok(statSync(wav).size - size < 8_000, `${statSync(wav).size - size} bytes played after the stop`);
      assert.equal(await app.script(hasMark), false);
    };
    await stopsBy(async () => {
      await app.script(() => window.nextPage());
      await waitForTextPage(app, 'sentences.txt', 2);
    });
    await stopsBy(async () => {
      await app.script(() => window.goToPage(3));
      await waitForTextPage(app, 'sentences.txt', 3);
    });
    await stopsBy(() => app.script(() => window.toggleTTSBar()));
    await app.script(() => window.toggleTTSBar());
    await stopsBy(() => openTextBook(app, short));
  });
});

describe('read-aloud without a sound device', { skip }, () => {
  let app;
  let folder;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-tts-none-'));
    const home = homeWithSound(folder, '  type hw\n  card 29');
    app = await launch({ home });
    await openReader(app, { needs: ['loadTXT'], timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('says there is no audio output and stays up, blaming no voice', async () => {
    const book = join(folder, 'short.txt');
    writeFileSync(book, `${SHORT}\n`);
    await openTextBook(app, book);
    await app.script(() => window.toggleTTSBar());
    await app.waitFor(() => document.querySelectorAll('#tts-voice option').length > 1, READY_MS);
    await app.script(() => window.ttsPlay());
    const shown = await app.waitFor(() => {
      const text = document.getElementById('tts-status').textContent;
      return text.startsWith('Error') && text;
    }, SPEECH_MS);
    assert.match(shown, /^Error: No audio output: .+ \u2014 try a different voice$/);
    assert.equal(await app.script(() => window.tts.speaking), false);
    assert.equal(await app.script(() => document.querySelectorAll('#tts-voice option.tts-voice-failed').length), 0);
    // The window still answers, and reading again fails the same way.
    await app.script(() => window.ttsPlay());
    await app.waitFor(() => document.getElementById('tts-status').textContent.startsWith('Error'), SPEECH_MS);
    assert.ok(app.isRunning());
  });
});
