// Runs the analysis of the open book against collaborators, so that the order of overlapping runs
// can be tested without a page. Every call takes a new generation; a run that a later call has
// overtaken, or whose text is no longer the open book's, stops at its next pause and writes nothing:
// neither the word maps nor the result, and it calls no renderer. A run answers whether it wrote a
// result.

import { analysisSteps, isAnalysable } from './analyse-text.js';
import { START_DELAY_MS } from './limits.js';

// state: the reader's record (fullText, chapterTexts; receives wordFreqMap, wordRankMap and nlp).
// wait(ms), yieldNow(): promises of a pause. beforeSteps(isCurrent): optional work awaited after
// the start delay (the shared token list of the whole book). wholeTextTokens(): that list, or null.
// render(): calls the renderers. The per-chapter lemma counts go to state.chapterWordCounts.
export function createAnalysisRunner({ state, wait, yieldNow, beforeSteps = async () => {}, wholeTextTokens = () => null, render }) {
  let generation = 0;

  return async function runNLP() {
    generation += 1;
    const run = generation;
    const text = state.fullText;
    const chapters = state.chapterTexts;
    if (!isAnalysable(text)) return false;
    const isCurrent = () => run === generation && state.fullText === text;

    await wait(START_DELAY_MS);
    if (!isCurrent()) return false;
    await beforeSteps(isCurrent);
    if (!isCurrent()) return false;
    const steps = analysisSteps(text, chapters, { wholeTextTokens: wholeTextTokens() });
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
