// Read-aloud: the bar at the foot of the window, its voice list, and the page read by the host's
// speech service. The reading itself is ui/lib/annotations/read-aloud-player.js; this section gives
// it the synthesiser (ui/lib/annotations/host-speech.js), the bar and the page.

import { createReadAloud } from '../../lib/annotations/read-aloud-player.js';
import { ttsChunkText } from '../../lib/annotations/read-aloud-text.js';
import { createHostSpeech, makeUtterance } from '../../lib/annotations/host-speech.js';
import { bookVoiceName, chooseVoiceName, voiceListModel, voiceOptionText } from '../../lib/annotations/read-aloud-voices.js';
import { notify } from '../chrome/notifications.js';
import { saveStored } from '../chrome/saving.js';
import { state } from '../chrome/state-record.js';
import { nextPage as turnToNext, prevPage as turnToPrevious } from '../reader/navigation.js';
import { getPdfPageText, ttsClearHighlight, ttsGetPageText, ttsHighlightWord } from './read-aloud-page.js';

const VOICE_KEY = 'orvel_tts_voice';
const OPEN_PROBE_DELAY_MS = 300;

const byId = (id) => document.getElementById(id);
// The web view's own speech has no word boundaries and its sound source crashes here; the host speaks.
const synth = createHostSpeech({
  invoke: (command, args) => window.OrvelNative.invoke(command, args),
  listen: (event, handler) => window.OrvelNative.listen(event, handler),
});

let englishOnly = true;
let voicesLoading = null;

function setTtsStatus(text) {
  const status = byId('tts-status');
  if (status) status.textContent = text;
}

function setTtsProgress(percent) {
  const line = byId('tts-progress');
  if (line) line.style.width = `${Math.min(100, Math.max(0, Number(percent) || 0))}%`;
}

function updateTtsButtons() {
  const play = byId('tts-play');
  const pause = byId('tts-pause');
  if (play) play.hidden = player.tts.speaking;
  if (pause) pause.hidden = !player.tts.speaking;
}

function speakingMark(on) {
  byId('tts-btn')?.classList.toggle('tts-speaking', on);
}

function selectedVoiceName() {
  return byId('tts-voice')?.value ?? '';
}

function selectVoice(name) {
  const list = byId('tts-voice');
  if (list) list.value = name;
}

function speedSetting() {
  const rate = Number.parseFloat(byId('tts-rate')?.value);
  return Number.isFinite(rate) ? rate : 1;
}

function storedVoiceName() {
  try {
    return window.localStorage.getItem(VOICE_KEY);
  } catch {
    return null;
  }
}

const player = createReadAloud({
  synth,
  makeUtterance,
  view: {
    status: setTtsStatus,
    progress: setTtsProgress,
    buttons: updateTtsButtons,
    speakingMark,
    selectedVoiceName,
    selectVoice,
    refillList: () => populateVoiceList(),
    rate: speedSetting,
    highlightWord: ttsHighlightWord,
    clearHighlight: ttsClearHighlight,
  },
  pageText: ttsGetPageText,
  pageKey: () => `${state.fileType}:${state.currentPage}`,
  notify,
});
const { tts } = player;

function makeVoiceOption(voice) {
  const option = document.createElement('option');
  option.value = voice.name;
  option.textContent = voiceOptionText(voice, player.failedVoices);
  if (player.failedVoices.has(voice.name)) option.className = 'tts-voice-failed';
  option.defaultSelected = voice.default === true;
  return option;
}

// The book's own language (an EPUB's dc:language), else English.
function bookLanguage() {
  const language = state.fileType === 'epub' ? state.epubBook?.packaging?.metadata?.language : '';
  return typeof language === 'string' && language.trim() ? language.trim() : 'en';
}

function populateVoiceList() {
  const list = byId('tts-voice');
  if (!list || !tts.voices.length) return;
  const remembered = list.value;
  const starred = bookVoiceName(tts.voices, bookLanguage());
  for (const voice of tts.voices) voice.default = voice.name === starred;
  const { groups, grouped, hiddenCount } = voiceListModel(tts.voices, { englishOnly });
  list.replaceChildren(...groups.flatMap((group) => {
    const options = group.voices.map(makeVoiceOption);
    if (!grouped) return options;
    const optgroup = document.createElement('optgroup');
    optgroup.label = group.label;
    optgroup.append(...options);
    return [optgroup];
  }));
  const toggle = byId('tts-lang-toggle');
  if (toggle && englishOnly && hiddenCount > 0) toggle.title = `Show all languages (${hiddenCount} more voices)`;
  list.value = chooseVoiceName(groups.flatMap((group) => group.voices), { remembered, stored: storedVoiceName() });
}

// The host's voices, asked for once they are needed (the synthesiser starts with the first ask); a
// failed or empty answer is asked again the next time the bar opens.
function ttsInit() {
  if (tts.voices.length) {
    populateVoiceList();
    return voicesLoading ?? Promise.resolve();
  }
  voicesLoading ??= synth.loadVoices().then(
    (voices) => {
      if (voices.length) tts.voices = voices;
      else voicesLoading = null;
      if (byId('tts-bar')?.classList.contains('open')) populateVoiceList();
    },
    (failure) => {
      voicesLoading = null;
      console.warn('read-aloud: the voices could not be read:', failure);
      setTtsStatus('No voices');
    },
  );
  return voicesLoading;
}

function ttsToggleAllLangs() {
  englishOnly = !englishOnly;
  const toggle = byId('tts-lang-toggle');
  if (toggle) {
    toggle.textContent = englishOnly ? 'EN only' : 'All langs';
    toggle.title = englishOnly ? 'Show all languages' : 'Show English only';
    toggle.classList.toggle('all-langs', !englishOnly);
  }
  populateVoiceList();
}

function ttsCycleLang() {
  ttsToggleAllLangs();
}

function ttsSetRate(value) {
  const rate = Number.parseFloat(value);
  const label = byId('tts-rate-val');
  if (label) label.textContent = `${(Number.isFinite(rate) ? rate : 1).toFixed(1)}\u00d7`;
}

// A remote voice is probed when the bar opens, unless a reading has begun by then.
function probeSelectedRemoteVoice() {
  const voice = player.voiceByName(selectedVoiceName());
  if (!voice || player.failedVoices.has(voice.name) || voice.localService !== false) return;
  setTimeout(() => {
    if (!tts.speaking && !tts.paused) player.testVoice(voice);
  }, OPEN_PROBE_DELAY_MS);
}

function toggleTTSBar() {
  const bar = byId('tts-bar');
  if (!bar) return;
  const open = bar.classList.toggle('open');
  speakingMark(open);
  if (!open) {
    player.stop();
    return;
  }
  ttsInit();
  if (!state.fullText && !ttsGetPageText()) setTtsStatus('No text to read');
  probeSelectedRemoteVoice();
}

byId('tts-voice')?.addEventListener('change', (event) => {
  saveStored('settings', VOICE_KEY, event.target.value);
  player.setVoice();
});

// Page turns end a reading first; every other page change ends it through ttsPageShown.
function prevPage() {
  if (tts.speaking) player.stop();
  turnToPrevious();
}

function nextPage() {
  if (tts.speaking) player.stop();
  turnToNext();
}

Object.assign(window, {
  tts,
  toggleTTSBar,
  ttsToggle: player.toggle,
  ttsPlay: player.play,
  ttsPause: player.pause,
  ttsStop: player.stop,
  ttsSetRate,
  ttsCycleLang,
  ttsToggleAllLangs,
  ttsSetVoice: player.setVoice,
  ttsInit,
  populateVoiceList,
  makeVoiceOption,
  ttsTestVoice: player.testVoice,
  markVoiceFailed: player.markVoiceFailed,
  ttsGetPageText,
  getPdfPageText,
  ttsChunkText,
  ttsPlayChunk: player.playChunk,
  ttsHighlightWord,
  ttsClearHighlight,
  updateTtsButtons,
  setTtsStatus,
  setTtsProgress,
  ttsPageShown: player.notePageShown,
  prevPage,
  nextPage,
});
