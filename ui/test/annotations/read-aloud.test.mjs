import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_CHUNK_RETRIES, PROBE_TIMEOUT_MS, createReadAloud } from '../../lib/annotations/read-aloud-player.js';
import { bandedPageText, bookTextWindow, chunkStarts, ttsChunkText } from '../../lib/annotations/read-aloud-text.js';
import { bookVoiceName, chooseVoiceName, replacementVoice, voiceListModel, voiceOptionText } from '../../lib/annotations/read-aloud-voices.js';

describe('chunks of the page text', () => {
  it('groups ten 40-character sentences four, four and two', () => {
    const text = Array.from({ length: 10 }, (_, i) => `Sentence ${i} ${'x'.repeat(28)}.`).join(' ');
    const chunks = ttsChunkText(text);
    assert.deepEqual(chunks.map((chunk) => chunk.split('.').filter((s) => s.trim()).length), [4, 4, 2]);
  });
  it('keeps one long sentence whole and splits after "Dr."', () => {
    assert.equal(ttsChunkText(`${'word '.repeat(200)}end.`).length, 1);
    const chunks = ttsChunkText(`Dr. Smith arrived. ${'Then he sat down and waited for the others to come. '.repeat(3)}`);
    assert.ok(chunks[0].startsWith('Dr. Smith arrived.'));
    assert.deepEqual(ttsChunkText('no terminator here'), ['no terminator here']);
  });
  it('finds where each chunk begins in the page text', () => {
    const text = '  Short one. A second sentence that is long enough to close the first chunk of the page, and then some more words besides. Last. ';
    const chunks = ttsChunkText(text);
    assert.deepEqual(chunkStarts(text, chunks).map((at, i) => text.slice(at, at + chunks[i].length)), chunks);
    assert.deepEqual(chunkStarts('A b.', ['A b.', 'not there']), [0, -1]);
  });
  it('takes 1,200 words from (page - 1) × 600 for a page of the whole text', () => {
    const words = Array.from({ length: 3000 }, (_, i) => `w${i}`);
    const shown = bookTextWindow(words.join('\n  '), 3).split(' ');
    assert.equal(shown.length, 1200);
    assert.equal(shown[0], 'w1200');
    assert.equal(shown.at(-1), 'w2399');
  });
  it('leaves out the header and footer bands and lines under three characters', () => {
    const lines = [[5, 'Running title'], [50, 'The body line.'], [60, 'ok'], [97, '12'], [98, 'Footer words']];
    const structured = {
      walk(walker) {
        for (const [y, text] of lines) {
          walker.beginLine([0, y - 1, 100, y + 1]);
          for (const character of text) walker.onChar(character);
          walker.endLine();
        }
      },
    };
    assert.equal(bandedPageText(structured, [0, 0, 100, 100]), 'The body line.');
  });
});

const KAL = { name: 'kal', lang: 'en-US', default: true, localService: false };
const VOICES = [
  { name: 'Anna', lang: 'de-DE', default: false, localService: true },
  { name: 'Amélie', lang: 'fr-CA', default: false, localService: true },
  { name: 'Sam Voice', lang: 'en-GB', default: false, localService: true },
  KAL,
  { name: 'Marie', lang: 'fr-FR', default: false, localService: true },
  { name: 'Tagless', default: false, localService: true },
];

describe('the voice list', () => {
  it('groups by language, English first, and shows every voice when there is no English one', () => {
    const all = voiceListModel(VOICES, { englishOnly: false });
    assert.deepEqual(all.groups.map((g) => g.label), ['English (2)', 'German', 'French (2)', 'OTHER']);
    const english = voiceListModel(VOICES, { englishOnly: true });
    assert.deepEqual([english.grouped, english.hiddenCount, english.groups[0].voices.length], [false, 4, 2]);
    const none = voiceListModel(VOICES.filter((v) => !v.lang?.startsWith('en')), { englishOnly: true });
    assert.deepEqual([none.grouped, none.hiddenCount], [true, 0]);
  });
  it('marks failed, remote and default voices', () => {
    assert.equal(voiceOptionText(KAL, new Set()), '\u21e1 kal [en-US] \u2605');
    assert.equal(voiceOptionText(KAL, new Set(['kal'])), '\u2717 kal [en-US] \u2605');
    assert.equal(voiceOptionText(VOICES[5], new Set()), 'Tagless');
  });
  it('selects remembered, stored, default English, default, English, first', () => {
    const cases = [
      [VOICES, { remembered: 'Marie', stored: 'Anna' }, 'Marie'],
      [VOICES, { remembered: 'gone', stored: 'Anna' }, 'Anna'],
      [VOICES, {}, 'kal'],
      [VOICES.filter((v) => v !== KAL), {}, 'Sam Voice'],
      [[VOICES[0], { ...VOICES[4], default: true }], {}, 'Marie'],
      [[VOICES[0], VOICES[4]], {}, 'Anna'],
    ];
    for (const [shown, remembered, expected] of cases) assert.equal(chooseVoiceName(shown, remembered), expected);
    assert.equal(replacementVoice(VOICES, new Set(['Sam Voice'])), KAL);
  });
});

// A synthesiser the test speaks for: each utterance waits until the test starts, ends or fails it.
function world({ text = 'One sentence here. ', voices = [KAL, VOICES[2]] } = {}) {
  const spoken = [];
  const log = [];
  const timers = [];
  let now = 0;
  const synth = {
    speak: (utterance) => spoken.push(utterance),
    cancel: () => log.push('cancel'),
    pause: () => log.push('pause'),
    resume: () => log.push('resume'),
  };
  const view = {
    statuses: [],
    selected: voices[0].name,
    status(value) { this.statuses.push(value); },
    marks: [],
    progress() {}, buttons() {}, speakingMark() {}, refillList() {}, clearHighlight() {},
    highlightWord(...args) { this.marks.push(args); },
    selectedVoiceName() { return this.selected; },
    selectVoice(name) { this.selected = name; },
    rate: () => 1,
  };
  const page = { key: 1, text };
  const toasts = [];
  const player = createReadAloud({
    synth,
    makeUtterance: (spokenText) => ({ text: spokenText }),
    view,
    pageText: () => page.text,
    pageKey: () => page.key,
    notify: (message) => toasts.push(message),
    log: { error() {} },
    timers: {
      setTimeout: (fn, ms) => { timers.push({ at: now + ms, fn }); return timers.length; },
      clearTimeout: (handle) => { if (handle) timers[handle - 1].fn = null; },
    },
  });
  player.tts.voices = voices;
  const advance = (ms) => {
    now += ms;
    for (const timer of timers) if (timer.fn && timer.at <= now) { const { fn } = timer; timer.fn = null; fn(); }
  };
  return { player, spoken, log, view, page, toasts, advance, last: () => spoken.at(-1), status: () => view.statuses.at(-1) };
}

describe('the book\'s default voice', () => {
  const espeak = [
    { name: 'English (Caribbean)', lang: 'en-029' }, { name: 'English (Great Britain)', lang: 'en-GB' },
    { name: 'English (America)', lang: 'en-US' }, { name: 'French (Belgium)', lang: 'fr-BE' },
    { name: 'French (France)', lang: 'fr-FR' }, { name: 'German', lang: 'de' }, { name: 'Klingon', lang: 'piqd' },
  ];
  it('takes the very tag, else the home country, else the shortest tag of the language, English without one', () => {
    const cases = [['en-US', 'English (America)'], ['EN', 'English (Great Britain)'], ['', 'English (Great Britain)'],
      [undefined, 'English (Great Britain)'], ['fr', 'French (France)'], ['fr-CA', 'French (France)'], ['fr-be', 'French (Belgium)'],
      ['de-AT', 'German'], ['ja', '']];
    for (const [language, name] of cases) assert.equal(bookVoiceName(espeak, language), name, String(language));
  });
});

describe('reading aloud with a scripted synthesiser', () => {
  it('speaks chunk after chunk to "Done"', () => {
    const w = world({ text: `${'A sentence that runs on for a while. '.repeat(10)}` });
    w.player.play();
    const count = w.player.tts.chunks.length;
    for (let i = 0; i < count; i++) {
      w.last().onstart();
      assert.equal(w.status(), `${i + 1} / ${count}`);
      w.last().onend();
      w.advance(60);
    }
    assert.equal(w.spoken.length, count);
    assert.equal(w.status(), 'Done');
  });
  it('retries a failing chunk three times, then stops with the error', () => {
    const w = world();
    w.player.play();
    for (let attempt = 0; attempt <= MAX_CHUNK_RETRIES; attempt++) {
      w.last().onerror({ error: 'synthesis-failed' });
      w.advance(200);
    }
    assert.equal(w.spoken.length, 1 + MAX_CHUNK_RETRIES);
    assert.equal(w.status(), 'Error: synthesis-failed \u2014 try a different voice');
    assert.equal(w.player.tts.speaking, false);
  });
  it("marks each word at its chunk's place in the page text", () => {
    const text = `Intro words that run on for long enough to fill the whole of a first chunk here, ${'and on '.repeat(12)}till it is done. Again the words. Again.`;
    const w = world({ text });
    w.player.play();
    w.last().onend();
    w.advance(60);
    w.last().onboundary({ name: 'word', charIndex: 6, charLength: 3 });
    const [[chunk, index, length, start]] = w.view.marks;
    assert.equal(text.slice(start + index, start + index + length), 'the');
    assert.equal(chunk, w.player.tts.chunks[1]);
    assert.ok(start > text.indexOf('the'), 'not the first "the" of the page');
  });
  it('fails a reading without a sound device without blaming the voice', () => {
    const w = world();
    w.player.play();
    for (let attempt = 0; attempt <= MAX_CHUNK_RETRIES; attempt++) {
      w.last().onerror({ error: 'audio-hardware', message: 'No audio output: no card' });
      w.advance(200);
    }
    assert.equal(w.player.failedVoices.size, 0);
    assert.deepEqual(w.toasts, []);
    assert.equal(w.status(), 'Error: No audio output: no card \u2014 try a different voice');
  });
  it('marks the voice of a failing chunk failed and retries with its replacement', () => {
    const w = world();
    w.player.play();
    w.last().onerror({ error: 'audio-busy' });
    assert.equal(w.view.selected, 'Sam Voice');
    assert.match(w.toasts[0], /^Voice "kal" failed: audio-busy$/);
    w.advance(200);
    assert.equal(w.last().voice.name, 'Sam Voice');
  });
  it('stops on a page change while speaking; paused stays paused; the same page goes on', () => {
    const w = world();
    w.player.play();
    w.player.notePageShown();
    assert.equal(w.player.tts.speaking, true);
    w.player.pause();
    w.page.key = 2;
    w.player.notePageShown();
    assert.equal(w.player.tts.paused, true);
    w.player.play();
    assert.deepEqual(w.log.slice(-2), ['pause', 'resume']);
    w.player.notePageShown();
    assert.equal(w.status(), 'Ready');
    // A cancelled utterance's late end starts nothing.
    w.last().onend();
    w.advance(60);
    assert.equal(w.spoken.length, 1);
  });
  it('does not probe a voice chosen while speaking; the next chunk speaks with it', () => {
    const w = world({ text: `First sentence ${'runs long '.repeat(16)}. Second one.` });
    w.player.play();
    w.view.selected = 'Sam Voice';
    w.player.setVoice();
    assert.equal(w.spoken.length, 1);
    w.last().onend();
    w.advance(60);
    assert.equal(w.last().voice.name, 'Sam Voice');
  });
  it('probes an idle voice: a silent answer times out and marks it failed', () => {
    const w = world();
    w.player.setVoice();
    assert.deepEqual([w.last().text, w.last().volume], ['.', 0]);
    w.advance(PROBE_TIMEOUT_MS);
    assert.ok(w.player.failedVoices.has('kal'));
    assert.equal(w.status(), 'Switched to: Sam');
    w.view.selected = 'kal';
    w.player.setVoice();
    assert.equal(w.status(), '\u26a0 This voice failed previously \u2014 try another');
  });
});
