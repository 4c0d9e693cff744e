import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createAnalysisRunner } from '../../lib/analysis/analysis-run.js';
import { START_DELAY_MS } from '../../lib/analysis/limits.js';
import { analyseText } from '../../lib/analysis/analyse-text.js';

const LONG_TEXT = 'The soldiers marched to war through the long dark winter, and the war was cruel. ';
const SHORT_TEXT = 'The river ran past the quiet mill; the sea waited beyond the hills and fields.';

// A runner whose start delays end only when the test says so, in any order.
function harness() {
  const state = { fullText: '', chapterTexts: [], nlp: null, wordFreqMap: new Map(), wordRankMap: new Map() };
  const delays = [];
  const renders = [];
  const runNLP = createAnalysisRunner({
    state,
    wait: (ms) => new Promise((resolve) => delays.push({ ms, resolve })),
    yieldNow: () => new Promise((resolve) => setImmediate(resolve)),
    render: () => renders.push(state.nlp.totalTokens),
  });
  const start = (text) => {
    state.fullText = text;
    return runNLP();
  };
  return { state, delays, renders, start };
}

const tokensOf = (text) => text.match(/[a-z]{2,}/gi).length;

describe('overlapping analysis runs', () => {
  it('keeps the later run when the earlier one finishes last', async () => {
    const { state, delays, renders, start } = harness();
    const first = start(LONG_TEXT.repeat(200));
    const second = start(SHORT_TEXT);
    assert.deepEqual(delays.map(({ ms }) => ms), [START_DELAY_MS, START_DELAY_MS]);
    delays[1].resolve();
    delays[0].resolve();
    // Each run answers whether it wrote a result, so that a re-run can say whether it analysed.
    assert.deepEqual(await Promise.all([first, second]), [false, true]);
    assert.equal(state.nlp.totalTokens, tokensOf(SHORT_TEXT));
    assert.deepEqual(renders, [tokensOf(SHORT_TEXT)]);
    assert.equal(state.wordFreqMap.has('soldier'), false);
    assert.equal(state.wordRankMap.get('river'), 1);
  });

  it('stops a run overtaken between its steps before it writes again', async () => {
    const { state, delays, renders, start } = harness();
    const first = start(LONG_TEXT);
    delays[0].resolve();
    // Let the first run reach its word maps, then start the second.
    while (!state.wordFreqMap.has('soldier')) await new Promise((resolve) => setImmediate(resolve));
    const second = start(SHORT_TEXT);
    await first;
    assert.equal(state.nlp, null);
    delays[1].resolve();
    await second;
    assert.equal(state.wordFreqMap.has('soldier'), false);
    assert.deepEqual(renders, [tokensOf(SHORT_TEXT)]);
  });

  it('writes nothing for a book that was closed while its run waited', async () => {
    const { state, delays, renders, start } = harness();
    const run = start(LONG_TEXT);
    state.fullText = '';
    delays[0].resolve();
    await run;
    assert.deepEqual([state.nlp, state.wordFreqMap.size, renders], [null, 0, []]);
  });

  it('leaves everything as it was for a text under 50 characters, and waits for nothing', async () => {
    const { state, delays, renders, start } = harness();
    state.nlp = { kept: true };
    const analysed = await start(`   ${'word '.repeat(9)}`);
    assert.deepEqual([analysed, state.nlp, delays.length, renders], [false, { kept: true }, 0, []]);
  });
});

// A runner whose analysis elsewhere answers what `elsewhere(text)` gives (a promise, or null for none).
function elsewhereHarness(elsewhere) {
  const state = { fullText: '', chapterTexts: [], nlp: null, wordFreqMap: new Map(), wordRankMap: new Map() };
  const calls = { before: 0, renders: 0, warnings: [] };
  const runNLP = createAnalysisRunner({
    state,
    wait: async () => {},
    yieldNow: () => new Promise((resolve) => setImmediate(resolve)),
    beforeSteps: async () => {
      calls.before += 1;
    },
    render: () => {
      calls.renders += 1;
    },
    analyseElsewhere: (text) => elsewhere(text),
    warn: (failure) => calls.warnings.push(failure.message),
  });
  const start = (text) => {
    state.fullText = text;
    return runNLP();
  };
  return { state, calls, start };
}

describe('an analysis run elsewhere', () => {
  const text = LONG_TEXT.repeat(20);
  const expected = analyseText(text, []);

  it('takes its result, word maps and word count, and does none of the steps here', async () => {
    const { state, calls, start } = elsewhereHarness(async (given) => ({ ...analyseText(given, []), wordCount: 321 }));
    assert.equal(await start(text), true);
    assert.deepEqual([state.nlp, state.wordFreqMap, state.wordRankMap, state._cachedWordCount], [expected.result, expected.wordFreqMap, expected.wordRankMap, 321]);
    assert.deepEqual([calls.before, calls.renders, calls.warnings], [0, 1, []]);
  });

  it('goes on here, to the same result, when it fails or cannot be had', async () => {
    const cases = [
      { elsewhere: () => Promise.reject(new Error('worker lost')), warnings: ['worker lost'] },
      { elsewhere: () => null, warnings: [] },
    ];
    for (const { elsewhere, warnings } of cases) {
      const { state, calls, start } = elsewhereHarness(elsewhere);
      assert.equal(await start(text), true);
      assert.deepEqual([state.nlp, state.wordFreqMap, state.wordRankMap], [expected.result, expected.wordFreqMap, expected.wordRankMap]);
      assert.deepEqual([calls.before, calls.renders], [1, 1]);
      assert.deepEqual(calls.warnings, warnings);
    }
  });

  it('is prepared as each run starts its delay, before the delay ends', async () => {
    const state = { fullText: '', chapterTexts: [], nlp: null, wordFreqMap: new Map(), wordRankMap: new Map() };
    const events = [];
    const runNLP = createAnalysisRunner({
      state,
      wait: () => new Promise((resolve) => setImmediate(() => {
        events.push('delay ended');
        resolve();
      })),
      yieldNow: async () => {},
      render: () => {},
      prepareElsewhere: () => events.push('prepared'),
      analyseElsewhere: async (given) => ({ ...analyseText(given, []), wordCount: 1 }),
    });
    state.fullText = text;
    const first = runNLP();
    const second = runNLP();
    assert.deepEqual(await Promise.all([first, second]), [false, true]);
    // A text too short to analyse starts no run, and prepares nothing.
    state.fullText = 'short';
    assert.equal(await runNLP(), false);
    assert.deepEqual(events, ['prepared', 'prepared', 'delay ended', 'delay ended']);
  });

  it('writes nothing once overtaken while it was away, whatever it answers', async () => {
    let answer;
    const { state, calls, start } = elsewhereHarness(() => new Promise((resolve) => { answer = resolve; }));
    const first = start(text);
    await new Promise((resolve) => setImmediate(resolve));
    state.fullText = SHORT_TEXT;
    answer({ ...expected, wordCount: 1 });
    assert.equal(await first, false);
    assert.deepEqual([state.nlp, state.wordFreqMap.size, state._cachedWordCount, calls.renders], [null, 0, undefined, 0]);
  });
});
