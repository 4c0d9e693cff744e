// The analysis of a long book in the real program's page: runNLP (its start delay left out) and the
// word count on a generated text of about 3 MB in 30 chapters, the longest stretch the page was held
// meanwhile, the panel's redraw, a concordance and an entity page over the whole text, and, in the
// same run, a plain tokenise-and-count of the same text. Prints figures; asserts nothing.
//   node bench/analysis.mjs [MB] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { STORY_PARAGRAPHS } from '../tests/fixtures/story.mjs';
import { median } from './process-memory.mjs';

const megabytes = Number(process.argv[2] ?? 3);
const runs = Number(process.argv[3] ?? 5);
const CHAPTERS = 30;

// 30 chapters of the story's paragraphs in turn, together about `megabytes` million characters.
function makeBook() {
  const chapterChars = Math.ceil((megabytes * 1_000_000) / CHAPTERS);
  const chapters = [];
  let next = 0;
  for (let n = 1; n <= CHAPTERS; n += 1) {
    const paragraphs = [];
    for (let length = 0; length < chapterChars; next += 1) {
      const paragraph = STORY_PARAGRAPHS[next % STORY_PARAGRAPHS.length];
      paragraphs.push(paragraph);
      length += paragraph.length + 2;
    }
    chapters.push({ title: `Chapter ${n}`, text: paragraphs.join('\n\n') });
  }
  return chapters;
}

const app = await launch();
try {
  await app.open();
  await app.session.command('POST', '/timeouts', { script: 600_000 });
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.runNLP === 'function'), 60_000);
  const chapters = makeBook();
  const figures = await app.asyncScript(async (chapterTexts, times, done) => {
    const fullText = chapterTexts.map(({ text }) => text).join('\n\n');
    const realSetTimeout = window.setTimeout;
    let delayEnded = 0;
    // Marks the end of the analysis's start delay, the one timer of that length.
    window.setTimeout = (callback, ms, ...rest) => realSetTimeout((...args) => {
      if (ms === 700) delayEnded = performance.now();
      callback(...args);
    }, ms, ...rest);
    // The longest gap between the turns of a zero-delay timer chain: the longest task meanwhile.
    const watchGaps = () => {
      let last = performance.now();
      let longest = 0;
      let watching = true;
      const tick = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (watching) realSetTimeout(tick, 0);
      };
      realSetTimeout(tick, 0);
      return () => { watching = false; return longest; };
    };
    const result = {
      analysis: [], wordCount: [], longestTask: [], plain: [], uncachedCount: [], panel: [], concordance: [], entityPage: [],
      words: 0, chars: fullText.length, mentions: 0, sentencesFound: 0,
    };
    for (let run = 0; run < times; run += 1) {
      Object.assign(state, { fullText, chapterTexts, nlp: null, _cachedTokens: null, _cachedWordCount: null });
      const started = performance.now();
      let stopWatching = null;
      const analysis = window.runNLP();
      // The gap watch starts with the analysis proper, after its delay.
      await new Promise((resolve) => { const wait = () => (delayEnded > started ? resolve() : realSetTimeout(wait, 1)); wait(); });
      stopWatching = watchGaps();
      await analysis;
      const ended = performance.now();
      result.longestTask.push(stopWatching());
      result.analysis.push(ended - delayEnded);
      const panelStart = performance.now();
      window.updateAnalysisPanel();
      result.panel.push(performance.now() - panelStart);

      // The concordance's scan runs after its delay: timed from that delay's end to its rows.
      const searchStart = performance.now();
      window.openConcordance('lantern');
      await new Promise((resolve) => { const wait = () => (document.getElementById('conc-count').textContent ? resolve() : realSetTimeout(wait, 1)); wait(); });
      result.concordance.push(performance.now() - searchStart - 30);
      result.sentencesFound = document.getElementById('conc-count').textContent;
      window.closeConcordance();

      const entity = state.nlp.entities[0]?.name ?? 'Maren';
      const entityStart = performance.now();
      window.openEntityPage(entity);
      result.entityPage.push(performance.now() - entityStart);
      result.mentions = `${entity}: ${document.getElementById('ep-meta').textContent}`;
      window.closeEntityPage();

      const counted = performance.now();
      result.words = window.getCachedWordCount();
      result.wordCount.push(performance.now() - counted);

      state._cachedWordCount = null;
      state._cachedTokens = null;
      const uncached = performance.now();
      window.getCachedWordCount();
      result.uncachedCount.push(performance.now() - uncached);

      const plain = performance.now();
      const plainWords = fullText.toLowerCase().split(/[^a-z0-9'-]+/).filter((word) => word.length > 1).length;
      result.plain.push(performance.now() - plain);
      result.plainWords = plainWords;
    }
    window.setTimeout = realSetTimeout;
    Object.assign(state, { fullText: '', chapterTexts: [], nlp: null, _cachedTokens: null, _cachedWordCount: null });
    done(result);
  }, chapters, runs);

  const line = (label, ms) => console.log(`${label}: median ${median(ms).toFixed(1)} ms, worst ${Math.max(...ms).toFixed(1)} ms over ${runs} runs`);
  console.log(`book: ${(figures.chars / 1e6).toFixed(2)} million characters, ${CHAPTERS} chapters, ${figures.words.toLocaleString('en')} words`);
  line('runNLP, start delay excluded (target 150 ms with the word count)', figures.analysis);
  line('word count after the analysis', figures.wordCount);
  line('updateAnalysisPanel (target 100 ms)', figures.panel);
  line(`concordance of "lantern" after its delay, ${figures.sentencesFound} (target 100 ms)`, figures.concordance);
  line(`entity page of ${figures.mentions} (target 300 ms)`, figures.entityPage);
  line('longest task during the analysis (target 50 ms)', figures.longestTask);
  line('word count without the shared tokens (the whole text at once)', figures.uncachedCount);
  line(`plain tokenise-and-count of the same text (${figures.plainWords.toLocaleString('en')} words)`, figures.plain);
} finally {
  await app.close();
}
process.exit(0);
