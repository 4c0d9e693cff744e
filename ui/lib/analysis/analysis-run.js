// Runs the analysis of the open book against collaborators, so that the order of overlapping runs
// can be tested without a page. Every call takes a new generation; a run that a later call has
// overtaken, or whose text is no longer the open book's, stops at its next pause and writes nothing:
// neither the word maps nor the result, and it calls no renderer. A run answers whether it wrote a
// result.

import { analysisSteps, isAnalysable } from './analyse-text.js';
import { chaptersRead } from './chapter-spans.js';
import { START_DELAY_MS } from './limits.js';

// What an analysis elsewhere answered, or null when there was none or it failed.
async function takeElsewhere(running, warn) {
  if (!running) return null;
  try {
    return await running;
  } catch (failure) {
    warn(failure);
    return null;
  }
}

// state: the reader's record (fullText, chapterTexts; receives wordFreqMap, wordRankMap and nlp).
// wait(ms), yieldNow(): promises of a pause. beforeSteps(isCurrent): optional work awaited after
// the start delay (the shared token list of the whole book). wholeTextTokens(): that list, or null.
// render(): calls the renderers. The per-chapter lemma counts go to state.chapterWordCounts.
// analyseElsewhere(text, chapters, { isCurrent, countWords }): null where the analysis can only run
// here, or a promise of what analyseText answers and, when `countWords`, the whole text's word count
// (wordCount), or of null once the run is no longer wanted; should it fail, the run goes on here,
// step by step. `warn(failure)` hears why. prepareElsewhere(): called as a run starts its delay, so
// that what analyses elsewhere is ready when the delay ends.
export function createAnalysisRunner({
  state, wait, yieldNow, beforeSteps = async () => {}, wholeTextTokens = () => null, render, analyseElsewhere = () => null, prepareElsewhere = () => {},
  warn = () => {},
}) {
  let generation = 0;

  return async function runNLP() {
    generation += 1;
    const run = generation;
    const text = state.fullText;
    const chapters = state.chapterTexts;
    if (!isAnalysable(text)) return false;
    const isCurrent = () => run === generation && state.fullText === text;

    prepareElsewhere();
    await wait(START_DELAY_MS);
    if (!isCurrent()) return false;
    // A loader that counted the book's words as it read it leaves nothing to count.
    const countWords = typeof state._cachedWordCount !== 'number';
    const outcome = await takeElsewhere(analyseElsewhere(text, countWords ? chapters : chaptersRead(chapters), { isCurrent, countWords }), warn);
    if (!isCurrent()) return false;
    if (outcome) {
      const { result, wordFreqMap, wordRankMap, chapterWordCounts, wordCount } = outcome;
      Object.assign(state, { wordFreqMap, wordRankMap, chapterWordCounts });
      if (countWords && typeof state._cachedWordCount !== 'number') state._cachedWordCount = wordCount;
      state.nlp = result;
      render();
      return true;
    }
    await beforeSteps(isCurrent);
    if (!isCurrent()) return false;
    const steps = analysisSteps(text, chaptersRead(chapters), { wholeTextTokens: wholeTextTokens() });
    for (;;) {
      if (!isCurrent()) return false;
      const step = steps.next();
      if (step.done) {
        state.nlp = step.value;
        break;
      }
      if (step.value.wordMaps) Object.assign(state, step.value.wordMaps);
      if (step.value.chapterWordCounts) state.chapterWordCounts = step.value.chapterWordCounts;
      await yieldNow();
    }
    render();
    return true;
  };
}
