// Reading a page aloud, chunk after chunk, with a speech synthesiser (the host's: host-speech.js),
// and the probing and replacing of voices that fail. Everything outside goes through the collaborators, so that a
// scripted synthesiser can drive it:
//   synth          speak(utterance), cancel(), pause(), resume()
//   makeUtterance  (text) → an utterance (voice, lang, rate, pitch, volume, onstart/onend/onerror/onboundary)
//   view           status(text), progress(percent), buttons(speaking), speakingMark(on), selectedVoiceName(),
//                  selectVoice(name), refillList(), rate(), highlightWord(chunk, index, length, chunkStart),
//                  clearHighlight()
//   pageText       () → the text of the page shown
//   pageKey        () → what tells the page shown from another
//   notify         (message) a toast
//   timers         setTimeout / clearTimeout

import { chunkStarts, ttsChunkText } from './read-aloud-text.js';
import { replacementVoice } from './read-aloud-voices.js';

export const MAX_CHUNK_RETRIES = 3;
const NEXT_CHUNK_MS = 60;
const RETRY_MS = 200;
export const PROBE_TIMEOUT_MS = 2500;
const IGNORED_ERRORS = new Set(['interrupted', 'canceled']);
// Failures that are not the voice's: it is not marked failed for them.
const NOT_THE_VOICE = new Set(['synthesis-failed', 'audio-hardware']);

export function createReadAloud({ synth, makeUtterance, view, pageText, pageKey, notify, timers = globalThis, log = console }) {
  const tts = { synth, voices: [], chunks: [], chunkStarts: [], chunkIdx: 0, speaking: false, paused: false, supported: Boolean(synth) };
  const failedVoices = new Set();
  // Each reading (and each stop) is a new run: events of an earlier run's utterances, which a
  // cancel may still deliver, change nothing.
  let run = 0;
  let pending = null;
  let inFlight = false;
  let attempts = 0;
  let readingPage = null;

  const voiceByName = (name) => (name ? tts.voices.find((voice) => voice.name === name) ?? null : null);

  function later(ms, step) {
    const ownRun = run;
    timers.clearTimeout(pending);
    pending = timers.setTimeout(() => {
      pending = null;
      if (ownRun === run && tts.speaking) step();
    }, ms);
  }

  function markVoiceFailed(name, reason) {
    failedVoices.add(name);
    view.status('\u26a0 Voice unavailable \u2014 try another');
    notify(`Voice "${name.slice(0, 30)}" failed: ${reason}`);
    view.refillList();
    const replacement = replacementVoice(tts.voices, failedVoices);
    if (replacement) {
      view.selectVoice(replacement.name);
      view.status(`Switched to: ${replacement.name.split(' ')[0]}`);
    }
  }

  function stop() {
    run += 1;
    timers.clearTimeout(pending);
    pending = null;
    if (tts.supported) synth.cancel();
    tts.speaking = false;
    tts.paused = false;
    tts.chunkIdx = 0;
    inFlight = false;
    attempts = 0;
    view.buttons(false);
    view.progress(0);
    view.status('Ready');
    view.clearHighlight();
    view.speakingMark(false);
  }

  function failChunk(reason) {
    stop();
    view.status(`Error: ${reason} \u2014 try a different voice`);
  }

  function playChunk() {
    const ownRun = run;
    const count = tts.chunks.length;
    if (tts.chunkIdx >= count) {
      stop();
      view.status('Done');
      return;
    }
    const index = tts.chunkIdx;
    const text = tts.chunks[index];
    const voice = voiceByName(view.selectedVoiceName());
    const utterance = makeUtterance(text);
    if (voice) utterance.voice = voice;
    utterance.rate = view.rate();
    utterance.pitch = 1;
    utterance.lang = voice?.lang || 'en-US';
    const live = () => ownRun === run;
    utterance.onstart = () => {
      if (!live()) return;
      view.status(`${index + 1} / ${count}`);
      view.progress((index / count) * 100);
      view.speakingMark(true);
    };
    utterance.onboundary = (event) => {
      if (!live() || (event.name && event.name !== 'word')) return;
      view.progress(((index + event.charIndex / text.length) / count) * 100);
      view.highlightWord(text, event.charIndex, event.charLength, tts.chunkStarts[index] ?? -1);
    };
    utterance.onend = () => {
      if (!live()) return;
      inFlight = false;
      attempts = 0;
      tts.chunkIdx = index + 1;
      if (tts.speaking && !tts.paused) later(NEXT_CHUNK_MS, playChunk);
    };
    utterance.onerror = (event) => {
      if (!live()) return;
      const error = event.error;
      if (IGNORED_ERRORS.has(error)) return;
      inFlight = false;
      log.error('read-aloud: speaking a chunk failed:', error);
      const reason = event.message || error;
      if (voice && !NOT_THE_VOICE.has(error)) markVoiceFailed(voice.name, reason);
      if (!tts.speaking || attempts >= MAX_CHUNK_RETRIES) {
        failChunk(reason);
        return;
      }
      attempts += 1;
      view.status('Retrying\u2026');
      later(RETRY_MS, playChunk);
    };
    inFlight = true;
    synth.speak(utterance);
  }

  function play() {
    if (!tts.supported) return;
    if (tts.paused) {
      synth.resume();
      tts.paused = false;
      tts.speaking = true;
      view.buttons(true);
      view.status('Speaking\u2026');
      // The chunk may have ended during the pause, leaving nothing to resume.
      if (!inFlight) playChunk();
      return;
    }
    stop();
    const text = pageText();
    if (!text) {
      view.status('No text found on this page');
      return;
    }
    tts.chunks = ttsChunkText(text);
    tts.chunkStarts = chunkStarts(text, tts.chunks);
    tts.chunkIdx = 0;
    tts.speaking = true;
    tts.paused = false;
    readingPage = pageKey();
    view.buttons(true);
    playChunk();
  }

  function pause() {
    if (!tts.speaking) return;
    synth.pause();
    tts.paused = true;
    tts.speaking = false;
    view.buttons(false);
    view.status('Paused');
  }

  function toggle() {
    if (tts.speaking) pause();
    else play();
  }

  // Speaks "." silently with `voice`; a voice that neither starts nor ends within the time-out, or
  // reports an error of its own, is marked failed. A reading started meanwhile silences the probe.
  function testVoice(voice) {
    const ownRun = run;
    let answered = false;
    const timer = timers.setTimeout(() => {
      if (answered) return;
      answered = true;
      synth.cancel();
      markVoiceFailed(voice.name, 'timeout \u2014 voice may not be available');
    }, PROBE_TIMEOUT_MS);
    const answer = () => {
      answered = true;
      timers.clearTimeout(timer);
      return ownRun === run;
    };
    try {
      const probe = makeUtterance('.');
      probe.voice = voice;
      probe.volume = 0;
      probe.rate = 2;
      probe.onstart = () => { if (answer()) view.status('Voice ready'); };
      probe.onend = () => { if (answer()) view.status('Ready'); };
      probe.onerror = (event) => {
        if (!answer() || IGNORED_ERRORS.has(event.error)) return;
        if (NOT_THE_VOICE.has(event.error)) view.status(`Error: ${event.message || event.error}`);
        else markVoiceFailed(voice.name, event.error);
      };
      synth.cancel();
      synth.speak(probe);
    } catch (failure) {
      answered = true;
      timers.clearTimeout(timer);
      markVoiceFailed(voice.name, failure?.message || 'speak error');
    }
  }

  // The list's selection changed. During a reading the voice is not probed (the probe would cancel
  // the reading): it speaks from the next chunk on.
  function setVoice() {
    const name = view.selectedVoiceName();
    const voice = voiceByName(name);
    if (!voice) return;
    if (failedVoices.has(name)) {
      view.status('\u26a0 This voice failed previously \u2014 try another');
      return;
    }
    if (tts.speaking || tts.paused) return;
    testVoice(voice);
  }

  // A page was shown: another page than the one being read ends the reading; a paused one stays paused.
  function notePageShown() {
    if (tts.speaking && pageKey() !== readingPage) stop();
  }

  return { tts, failedVoices, play, pause, toggle, stop, playChunk, testVoice, setVoice, markVoiceFailed, notePageShown, voiceByName };
}
