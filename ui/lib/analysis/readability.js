// Sentence and syllable counts and the two Flesch readability formulas built on them.

export function countSentences(text) {
  return Math.max(1, (String(text).match(/[.!?]+/g) ?? []).length);
}

// Vowel groups of the word without one final "e"; a word with none counts one.
export function countSyllables(word) {
  const groups = word.toLowerCase().replace(/e$/, '').match(/[aeiouy]+/g);
  return groups ? groups.length : 1;
}

export const roundTo = (value, decimals) => Math.round(value * 10 ** decimals) / 10 ** decimals;

// The Flesch-Kincaid grade (at least 0) and the reading ease (0 to 100), each to one decimal, of a
// text of `words` tokens, `sentences` sentences and `syllables` syllables.
export function readability(words, sentences, syllables) {
  const wordsPerSentence = words / Math.max(1, sentences);
  const syllablesPerWord = syllables / Math.max(1, words);
  const grade = 0.39 * wordsPerSentence + 11.8 * syllablesPerWord - 15.59;
  const ease = 206.835 - 1.015 * wordsPerSentence - 84.6 * syllablesPerWord;
  return { fkGrade: roundTo(Math.max(0, grade), 1), fleschEase: roundTo(Math.min(100, Math.max(0, ease)), 1) };
}
