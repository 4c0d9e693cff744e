// Read-aloud: the bar at the foot of the window, its voice list, and the page read by the web
// view's speech synthesis. The reading itself is ui/lib/annotations/read-aloud-player.js; this
// section gives it the synthesiser, the bar and the page.

import { createReadAloud } from '../../lib/annotations/read-aloud-player.js';
import { ttsChunkText } from '../../lib/annotations/read-aloud-text.js';
import { chooseVoiceName, voiceListModel, voiceOptionText } from '../../lib/annotations/read-aloud-voices.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { nextPage as turnToNext, prevPage as turnToPrevious } from '../reader/navigation.js';
import { getPdfPageText, ttsClearHighlight, ttsGetPageText, ttsHighlightWord } from './read-aloud-page.js';

const VOICE_KEY = 'orvel_tts_voice';
const SECOND_LOAD_MS = 500;
const VOICE_POLL_MS = 100;
const MAX_VOICE_POLLS = 31;
const OPEN_PROBE_DELAY_MS = 300;

const byId = (id) => document.getElementById(id);
const synth = 'speechSynthesis' in window && typeof window.SpeechSynthesisUtterance === 'function' ? window.speechSynthesis : null;

let englishOnly = true;
let voicePoll = null;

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
  makeUtterance: (text) => new window.SpeechSynthesisUtterance(text),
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

function populateVoiceList() {
  const list = byId('tts-voice');
  if (!list || !tts.voices.length) return;
  const remembered = list.value;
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

function loadVoices() {
  const voices = synth.getVoices();
  if (voices.length) tts.voices = voices;
  return voices.length > 0;
}

function ttsInit() {
  if (!synth) return;
  if (loadVoices()) populateVoiceList();
  synth.onvoiceschanged = () => {
    if (loadVoices() && byId('tts-bar')?.classList.contains('open')) populateVoiceList();
  };
  if (tts.voices.length || voicePoll !== null) return;
  let polls = 0;
  voicePoll = setInterval(() => {
    polls += 1;
    if (loadVoices()) populateVoiceList();
    if (tts.voices.length || polls >= MAX_VOICE_POLLS) {
      clearInterval(voicePoll);
      voicePoll = null;
    }
  }, VOICE_POLL_MS);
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
  if (!synth) {
    notify('Text-to-speech not supported in this browser');
    return;
  }
  const bar = byId('tts-bar');
  if (!bar) return;
  const open = bar.classList.toggle('open');
  speakingMark(open);
  if (!open) {
    player.stop();
    return;
  }
  loadVoices();
  if (tts.voices.length) populateVoiceList();
  else ttsInit();
  if (!state.fullText && !ttsGetPageText()) setTtsStatus('No text to read');
  probeSelectedRemoteVoice();
}

byId('tts-voice')?.addEventListener('change', (event) => {
  try {
    window.localStorage.setItem(VOICE_KEY, event.target.value);
  } catch (failure) {
    console.warn('read-aloud: the chosen voice could not be stored:', failure);
  }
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

ttsInit();
setTimeout(ttsInit, SECOND_LOAD_MS);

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
