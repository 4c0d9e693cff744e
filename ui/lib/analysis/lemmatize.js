// A suffix lemmatiser for English: a fixed table of irregular past forms, then the first suffix
// rule that applies. It knows no dictionary, so it errs on words such as "called" ("cal").

const IRREGULAR_FORMS = new Map([
  ['ran', 'run'], ['went', 'go'], ['was', 'be'], ['were', 'be'], ['had', 'have'], ['did', 'do'],
  ['made', 'make'], ['took', 'take'], ['gave', 'give'], ['came', 'come'], ['saw', 'see'],
  ['knew', 'know'], ['thought', 'think'], ['found', 'find'], ['told', 'tell'], ['felt', 'feel'],
  ['kept', 'keep'], ['left', 'leave'], ['meant', 'mean'], ['spoke', 'speak'], ['stood', 'stand'],
  ['broke', 'break'], ['wrote', 'write'], ['began', 'begin'], ['fell', 'fall'], ['grew', 'grow'],
  ['held', 'hold'], ['led', 'lead'], ['met', 'meet'], ['sat', 'sit'], ['chose', 'choose'],
  ['drove', 'drive'],
]);

// The character `back` places from the end (1 = the last).
const fromEnd = (word, back) => word[word.length - back];

export function lemmatize(word) {
  const irregular = IRREGULAR_FORMS.get(word);
  if (irregular) return irregular;
  const length = word.length;
  if (word.endsWith('ies') && length > 4) return `${word.slice(0, -3)}y`;
  if (word.endsWith('ves') && length > 4) return `${word.slice(0, -3)}f`;
  if (/(?:sses|xes|zes|ches|shes)$/.test(word)) return word.slice(0, -2);
  if (word.endsWith('s') && !word.endsWith('ss') && length > 3) return word.slice(0, -1);
  if (word.endsWith('ied') && length > 4) return `${word.slice(0, -3)}y`;
  if (word.endsWith('ed') && length > 4) return word.slice(0, fromEnd(word, 3) === fromEnd(word, 4) ? -3 : -2);
  if (word.endsWith('ing') && length > 5) return word.slice(0, fromEnd(word, 4) === fromEnd(word, 5) ? -4 : -3);
  return word;
}
