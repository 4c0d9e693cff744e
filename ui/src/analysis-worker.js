// Analyses a book's text off the page's thread, so that a long book's analysis never holds up its
// page turns. The page sends { text, chapters, countWords } once; the worker answers { started } at
// once, then { outcome: what analyseText answers, with the whole text's word count when asked for
// it }, or { failed }.
import { analyseText } from '../lib/analysis/analyse-text.js';

self.onmessage = ({ data: { text, chapters, countWords } }) => {
  self.postMessage({ started: true });
  try {
    self.postMessage({ outcome: analyseText(text, chapters, { countWords }) });
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};
