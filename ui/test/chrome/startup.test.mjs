import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { runStartupSteps } from '../../lib/chrome/startup-steps.js';
import { waitForSettings } from '../../lib/chrome/settings-wait.js';
import { webFontStylesheetUrl } from '../../lib/chrome/web-fonts.js';

describe('the start-up steps', () => {
  it('starts every step in order and lets each fail alone', async () => {
    const started = [];
    const reported = [];
    const failed = await runStartupSteps([
      { name: 'first', run: () => { started.push('first'); } },
      { name: 'throws', run: () => { started.push('throws'); throw new Error('broken'); } },
      { name: 'rejects', run: async () => { started.push('rejects'); throw 'a host text'; } },
      { name: 'last', run: async () => { started.push('last'); } },
    ], (name, failure) => reported.push([name, failure instanceof Error ? failure.message : failure]));
    assert.deepEqual(started, ['first', 'throws', 'rejects', 'last']);
    assert.deepEqual(failed, ['throws', 'rejects']);
    assert.deepEqual(reported, [['throws', 'broken'], ['rejects', 'a host text']]);
  });

  it('does not wait for a slow step before starting the next', async () => {
    const started = [];
    let finishSlow;
    const done = runStartupSteps([
      { name: 'slow', run: () => new Promise((resolve) => { started.push('slow'); finishSlow = resolve; }) },
      { name: 'quick', run: () => { started.push('quick'); } },
    ], () => {});
    assert.deepEqual(started, ['slow', 'quick']);
    finishSlow();
    assert.deepEqual(await done, []);
  });
});

describe('waiting for the stored settings', () => {
  it('waits for a bridge that comes late, then for its preload', async () => {
    let bridge;
    let settle;
    setTimeout(() => { bridge = { preloadSettings: new Promise((resolve) => { settle = resolve; }) }; }, 30);
    let outcome = null;
    const waiting = waitForSettings(() => bridge, { timeoutMs: 5000, pollMs: 5 }).then((o) => { outcome = o; });
    await new Promise((resolve) => setTimeout(resolve, 80));
    assert.equal(outcome, null, 'settled before the preload did');
    settle();
    await waiting;
    assert.equal(outcome, 'ready');
  });

  it('waits without end when told to, however late the bridge and its preload come', async () => {
    let bridge;
    let settle;
    setTimeout(() => { bridge = { preloadSettings: new Promise((resolve) => { settle = resolve; }) }; }, 30);
    let outcome = null;
    const waiting = waitForSettings(() => bridge, { timeoutMs: Infinity, pollMs: 5 }).then((o) => { outcome = o; });
    await new Promise((resolve) => setTimeout(resolve, 120));
    assert.equal(outcome, null, 'settled before the preload did');
    settle();
    await waiting;
    assert.equal(outcome, 'ready');
  });

  it('counts a failed preload as settled', async () => {
    const bridge = { preloadSettings: Promise.reject(new Error('store unreadable')) };
    assert.equal(await waitForSettings(() => bridge, { timeoutMs: 1000 }), 'ready');
  });

  it('gives up when the bridge or its preload does not come in time', async () => {
    assert.equal(await waitForSettings(() => undefined, { timeoutMs: 40, pollMs: 10 }), 'timeout');
    assert.equal(await waitForSettings(() => ({}), { timeoutMs: 40, pollMs: 10 }), 'timeout');
    const stuck = { preloadSettings: new Promise(() => {}) };
    assert.equal(await waitForSettings(() => stuck, { timeoutMs: 40 }), 'timeout');
  });
});

describe('the address of the web-font stylesheet', () => {
  it('asks the service for the three families, with swap', () => {
    const url = new URL(webFontStylesheetUrl('https://fonts.example.net'));
    assert.equal(url.origin + url.pathname, 'https://fonts.example.net/css2');
    assert.deepEqual(url.searchParams.getAll('family'), [
      'Lora:ital,wght@0,400;0,500;0,600;1,400;1,500',
      'IBM Plex Sans:wght@300;400;500',
      'IBM Plex Mono:wght@400;500',
    ]);
    assert.equal(url.searchParams.get('display'), 'swap');
    assert.equal(new URL(webFontStylesheetUrl(' http://127.0.0.2:9/some/path ')).href.split('?')[0], 'http://127.0.0.2:9/css2');
  });

  it('links nothing for an empty setting or one that is not a web address', () => {
    for (const setting of [null, undefined, '', '  ', 'fonts.example.net', 'javascript:alert(1)', 'file:///tmp/x', 'data:text/css,x']) {
      assert.equal(webFontStylesheetUrl(setting), null, String(setting));
    }
  });
});
