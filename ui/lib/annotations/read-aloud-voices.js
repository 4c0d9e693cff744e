// The voice list of the read-aloud bar: which voices it shows, in which groups, with which texts,
// and which one it selects. Voices are the system's ({ name, lang, default, localService }).

export const LANGUAGE_NAMES = Object.freeze({
  en: 'English', fr: 'French', de: 'German', es: 'Spanish', it: 'Italian', pt: 'Portuguese', nl: 'Dutch',
  pl: 'Polish', ru: 'Russian', ja: 'Japanese', zh: 'Chinese', ko: 'Korean', ar: 'Arabic', hi: 'Hindi',
  sv: 'Swedish', da: 'Danish', fi: 'Finnish', nb: 'Norwegian', tr: 'Turkish', cs: 'Czech', hu: 'Hungarian',
  ro: 'Romanian', uk: 'Ukrainian', el: 'Greek', he: 'Hebrew', id: 'Indonesian', ms: 'Malay', th: 'Thai',
  vi: 'Vietnamese',
});

export function isEnglishVoice(voice) {
  return (voice.lang ?? '').toLowerCase().startsWith('en');
}

function languageCode(voice) {
  return voice.lang ? voice.lang.split('-')[0].toLowerCase() : 'other';
}

export function languageLabel(code) {
  return Object.hasOwn(LANGUAGE_NAMES, code) ? LANGUAGE_NAMES[code] : code.toUpperCase();
}

// Answers { groups: [{ code, label, voices }], grouped, hiddenCount }: the shown voices (English
// ones only when `englishOnly` and there are any) by primary language, English first; `grouped`
// when there is more than one group; `hiddenCount` the other-language voices left out.
export function voiceListModel(voices, { englishOnly }) {
  const english = voices.filter(isEnglishVoice);
  const shown = englishOnly && english.length ? english : voices;
  const byCode = new Map();
  for (const voice of shown) {
    const code = languageCode(voice);
    if (!byCode.has(code)) byCode.set(code, []);
    byCode.get(code).push(voice);
  }
  const codes = [...byCode.keys()].sort((a, b) => (a === 'en' ? -1 : b === 'en' ? 1 : a.localeCompare(b)));
  const groups = codes.map((code) => {
    const members = byCode.get(code);
    const count = members.length > 1 ? ` (${members.length})` : '';
    return { code, label: `${languageLabel(code)}${count}`, voices: members };
  });
  return { groups, grouped: groups.length > 1, hiddenCount: voices.length - shown.length };
}

// An option's text: "✗ " for a voice that failed in this run, else "⇡ " for a remote one; the name,
// its language tag and a star for the system's default voice.
export function voiceOptionText(voice, failed) {
  const prefix = failed.has(voice.name) ? '\u2717 ' : voice.localService === false ? '\u21e1 ' : '';
  const tag = voice.lang ? ` [${voice.lang}]` : '';
  return `${prefix}${voice.name}${tag}${voice.default ? ' \u2605' : ''}`;
}

// The name to select among the shown voices: the one selected before, the stored choice, the
// default English voice, any default voice, the first English voice, the first voice.
export function chooseVoiceName(shown, { remembered, stored }) {
  const has = (name) => Boolean(name) && shown.some((voice) => voice.name === name);
  if (has(remembered)) return remembered;
  if (has(stored)) return stored;
  const pick = shown.find((voice) => voice.default && isEnglishVoice(voice))
    ?? shown.find((voice) => voice.default)
    ?? shown.find(isEnglishVoice)
    ?? shown[0];
  return pick?.name ?? '';
}

// The working voice that replaces a failed one: the first, in system order, not failed and tagged "en…".
export function replacementVoice(voices, failed) {
  return voices.find((voice) => !failed.has(voice.name) && (voice.lang ?? '').startsWith('en')) ?? null;
}

// The voice a book written in `language` (a BCP 47 tag, such as an EPUB's dc:language; English when
// it names none) is read in by default: one of that very tag, else of the language's home country
// ("fr" → "fr-FR"), else the first of that language with the shortest tag. Empty when no voice speaks it.
export function bookVoiceName(voices, language) {
  const wanted = String(language || 'en').trim().toLowerCase() || 'en';
  const primary = wanted.split('-')[0];
  const tag = (voice) => (voice.lang ?? '').toLowerCase();
  const same = voices.filter((voice) => tag(voice).split('-')[0] === primary);
  const pick = same.find((voice) => tag(voice) === wanted)
    ?? same.find((voice) => tag(voice) === `${primary}-${primary}`)
    ?? [...same].sort((a, b) => tag(a).length - tag(b).length)[0];
  return pick?.name ?? '';
}
