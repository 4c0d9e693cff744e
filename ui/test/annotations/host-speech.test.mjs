import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { SPEECH_EVENT, createHostSpeech, makeUtterance } from '../../lib/annotations/host-speech.js';

// A host that answers speech_speak with the next id (its first events sent before the answer when
// asked to), and whose other events the test sends when it likes.
function fakeHost({ failSpeak = false, eventsBeforeAnswer = false } = {}) {
  const calls = [];
  let handler = null;
  let nextId = 0;
  const host = {
    calls,
    invoke: async (command, args) => {
      calls.push(args === undefined ? [command] : [command, args]);
      if (command === 'speech_voices') return [{ name: 'French (France)', lang: 'fr-FR', gender: 'male' }];
      if (command !== 'speech_speak') return null;
      if (failSpeak) throw new Error('invalid args');
      nextId += 1;
      if (eventsBeforeAnswer) {
        handler({ event: SPEECH_EVENT, payload: { id: nextId, type: 'start' } });
        handler({ event: SPEECH_EVENT, payload: { id: nextId, type: 'boundary', charIndex: 0, charLength: 5 } });
      }
      return nextId;
    },
    listen: async (event, listener) => {
      assert.equal(event, SPEECH_EVENT);
      handler = listener;
      return () => {};
    },
    send: (payload) => handler({ event: SPEECH_EVENT, payload }),
  };
  return host;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function recorded(utterance) {
  const heard = [];
  utterance.onstart = () => heard.push('start');
  utterance.onboundary = (event) => heard.push(`${event.name} ${event.charIndex}+${event.charLength}`);
  utterance.onend = () => heard.push('end');
  utterance.onerror = (event) => heard.push(`error ${event.error}${event.message ? ` (${event.message})` : ''}`);
  return heard;
}

describe('the page speech over the host', () => {
  it('sends the utterance and delivers its events, those come before the id included, in order', async () => {
    const host = fakeHost();
    const speech = createHostSpeech(host);
    const utterance = Object.assign(makeUtterance('Bonjour à tous.'), { voice: { name: 'French (France)' }, rate: 1.5 });
    const heard = recorded(utterance);
    speech.speak(utterance);
    await settle();
    assert.deepEqual(host.calls, [['speech_speak', { text: 'Bonjour à tous.', voice: 'French (France)', rate: 1.5, pitch: 1, volume: 1 }]]);
    host.send({ id: 1, type: 'start' });
    host.send({ id: 1, type: 'boundary', charIndex: 8, charLength: 1 });
    host.send({ id: 1, type: 'end' });
    host.send({ id: 1, type: 'boundary', charIndex: 10, charLength: 4 });
    assert.deepEqual(heard, ['start', 'word 8+1', 'end']);
  });

  it('holds events that arrive before speak is answered', async () => {
    const speech = createHostSpeech(fakeHost({ eventsBeforeAnswer: true }));
    const utterance = makeUtterance('Early.');
    const heard = recorded(utterance);
    speech.speak(utterance);
    await settle();
    assert.deepEqual(heard, ['start', 'word 0+5']);
  });

  it('keeps the order of calls, so that a cancel finds the utterance spoken before it', async () => {
    const host = fakeHost();
    const speech = createHostSpeech(host);
    speech.speak(makeUtterance('One.'));
    speech.cancel();
    speech.pause();
    speech.resume();
    await settle();
    assert.deepEqual(host.calls.map(([command]) => command), ['speech_speak', 'speech_cancel', 'speech_pause', 'speech_resume']);
  });

  it('names a missing sound device as the speech interface does, and a refused speak as a synthesis failure', async () => {
    const host = fakeHost();
    const speech = createHostSpeech(host);
    const utterance = makeUtterance('No device.');
    const heard = recorded(utterance);
    speech.speak(utterance);
    await settle();
    host.send({ id: 1, type: 'error', error: 'No audio output: No such file or directory' });
    assert.deepEqual(heard, ['error audio-hardware (No audio output: No such file or directory)']);

    const refusing = fakeHost({ failSpeak: true });
    const refused = makeUtterance('x');
    const refusedHeard = recorded(refused);
    createHostSpeech({ ...refusing, log: { error() {} } }).speak(refused);
    await settle();
    assert.deepEqual(refusedHeard, ['error synthesis-failed']);
  });

  it('lists the host voices as local voices', async () => {
    const speech = createHostSpeech(fakeHost());
    assert.deepEqual(await speech.loadVoices(), [
      { name: 'French (France)', voiceURI: 'French (France)', lang: 'fr-FR', gender: 'male', localService: true, default: false },
    ]);
  });
});
