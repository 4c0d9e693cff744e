// The page's speech synthesiser over the host's speech service (commands speech_voices,
// speech_speak, speech_pause, speech_resume, speech_cancel and the event `speech-event`), in the
// shape the read-aloud player drives: speak(utterance), cancel(), pause(), resume(), and utterances
// whose onstart, onboundary, onend and onerror handlers hear their events. Collaborators:
//   invoke  (command, args) → promise of the host's answer
//   listen  (event, handler) → promise of the function that ends the subscription

export const SPEECH_EVENT = 'speech-event';
// The host's error for a missing or failing sound device begins so; the page hears it under the
// speech interface's own name for it, with the host's text as the message.
const NO_AUDIO_OUTPUT = 'No audio output';
// Events of an id not (yet) known are held this long in number: speak's answer may come after its
// first events, and ids of utterances that were dropped must not pile up.
const MAX_EARLY_EVENTS = 64;

export function makeUtterance(text) {
  return { text, voice: null, lang: '', rate: 1, pitch: 1, volume: 1, onstart: null, onboundary: null, onend: null, onerror: null };
}

// The host's voice ({ name, lang, gender }) as the voice list knows voices: all of them local.
export function pageVoice({ name, lang, gender }) {
  return { name, voiceURI: name, lang: lang ?? '', gender: gender ?? '', localService: true, default: false };
}

const number = (value, fallback) => (Number.isFinite(value) ? value : fallback);

function errorEvent(utterance, error) {
  return error.startsWith(NO_AUDIO_OUTPUT) ? { utterance, error: 'audio-hardware', message: error } : { utterance, error };
}

export function createHostSpeech({ invoke, listen, log = console }) {
  const utterances = new Map();
  const early = new Map();
  let listening = null;
  // Calls reach the host in the order made: a cancel made after a speak must find it there.
  let calls = Promise.resolve();

  function deliver(utterance, event) {
    if (event.type === 'start') utterance.onstart?.({ utterance });
    else if (event.type === 'boundary') utterance.onboundary?.({ utterance, name: 'word', charIndex: event.charIndex, charLength: event.charLength });
    else if (event.type === 'end' || event.type === 'error') {
      utterances.delete(event.id);
      if (event.type === 'end') utterance.onend?.({ utterance });
      else utterance.onerror?.(errorEvent(utterance, String(event.error ?? '')));
    }
  }

  function heard(event) {
    if (!event || typeof event.id !== 'number') return;
    const utterance = utterances.get(event.id);
    if (utterance) {
      deliver(utterance, event);
      return;
    }
    if (!early.has(event.id)) {
      if (early.size >= MAX_EARLY_EVENTS) early.delete(early.keys().next().value);
      early.set(event.id, []);
    }
    early.get(event.id).push(event);
  }

  function ensureListening() {
    listening ??= Promise.resolve(listen(SPEECH_EVENT, ({ payload }) => heard(payload))).catch((failure) => {
      listening = null;
      throw failure;
    });
    return listening;
  }

  function call(command, args) {
    const answer = calls.then(() => ensureListening()).then(() => invoke(command, args));
    calls = answer.catch(() => {});
    return answer;
  }

  function speak(utterance) {
    const args = {
      text: String(utterance.text ?? ''),
      voice: utterance.voice?.name ?? '',
      rate: number(utterance.rate, 1),
      pitch: number(utterance.pitch, 1),
      volume: number(utterance.volume, 1),
    };
    call('speech_speak', args).then(
      (id) => {
        utterances.set(id, utterance);
        const held = early.get(id) ?? [];
        early.delete(id);
        for (const event of held) if (utterances.get(id) === utterance) deliver(utterance, event);
      },
      (failure) => {
        log.error('read-aloud: the host could not speak:', failure);
        utterance.onerror?.({ utterance, error: 'synthesis-failed' });
      },
    );
  }

  const quietly = (command) => () => {
    call(command).catch((failure) => log.error(`read-aloud: ${command} failed:`, failure));
  };

  return {
    speak,
    cancel: quietly('speech_cancel'),
    pause: quietly('speech_pause'),
    resume: quietly('speech_resume'),
    // Every installed voice, as page voices.
    loadVoices: async () => (await call('speech_voices')).map(pageVoice),
  };
}
