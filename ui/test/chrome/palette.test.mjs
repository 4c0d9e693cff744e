import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { operationsOf, paletteCommandTable, paletteCommands } from '../../lib/chrome/palette-commands.js';
import { filterPaletteRows, groupHeadings, highlightMatch, pageFromAnswer, pagePrompt } from '../../lib/chrome/palette-filter.js';
import { nextTheme, themeLabel } from '../../lib/chrome/theme-cycle.js';

const LABELS = { yellow: 'Key idea', teal: 'Evidence', rose: 'Question', blue: 'Vocab' };

// Stand-ins for every operation the commands call, as if all the reader's sections were installed.
const EVERY_OPERATION = new Set(paletteCommandTable(LABELS).flatMap((command) => operationsOf(command.action)));
const allInstalled = (name) => EVERY_OPERATION.has(name);

const NO_BOOK = { fileName: '', fullText: '', fileType: '', libId: null, highlightCount: 0 };
const PDF_BOOK = { fileName: 'a.pdf', fullText: 'Some text.', fileType: 'pdf', libId: null, highlightCount: 0 };

const commandsFor = (book, { labels = LABELS, installed = allInstalled } = {}) => paletteCommands({ book, labels, installed });
const shownLabels = (book, options) => commandsFor(book, options).filter((c) => c.show).map((c) => c.label);

describe('which palette commands are shown', () => {
  it('has the 45 commands, each with its operations named', () => {
    const table = paletteCommandTable(LABELS);
    assert.equal(table.length, 45);
    for (const command of table) assert.ok(operationsOf(command.action).every(Boolean), command.label);
  });

  it('offers only the always-shown commands without a book', () => {
    assert.deepEqual(shownLabels(NO_BOOK), [
      'Reading mode', 'Toggle sidebar', 'Toggle analysis', 'Library', 'Theme: Light', 'Theme: Sepia', 'Theme: Dark',
      'Font: Lora', 'Font: Georgia', 'Font: IBM Plex', 'Rename highlight colours', 'Open file',
      'Backup & restore (.orvel)', 'Help & format guide', 'Share Orvel Reader (app)',
    ]);
  });

  const cases = [
    ['a PDF offers "Fit to width" but no download outside the library', PDF_BOOK, { 'Fit to width': true, 'Download file': false, Overview: true, 'Share a highlight': false }],
    ['a text book offers no "Fit to width"', { ...PDF_BOOK, fileName: 'a.txt', fileType: 'txt' }, { 'Fit to width': false, Overview: true }],
    ['a book without text offers no analysis', { ...PDF_BOOK, fullText: '' }, { Overview: false, 'Re-run analysis': false, 'Next page': true }],
    ['a library book offers "Download file"', { ...PDF_BOOK, libId: 'lib-1' }, { 'Download file': true }],
    ['a highlight of another book is enough to share one', { ...PDF_BOOK, highlightCount: 1 }, { 'Share a highlight': true }],
    ['no highlight to share without a book', { ...NO_BOOK, highlightCount: 3 }, { 'Share a highlight': false }],
  ];
  for (const [name, book, expected] of cases) {
    it(name, () => {
      const shown = Object.fromEntries(commandsFor(book).map((c) => [c.label, c.show]));
      for (const [label, show] of Object.entries(expected)) assert.equal(shown[label], show, label);
    });
  }

  it('hides the commands of operations not installed yet', () => {
    const missing = new Set(['toggleReadingMode', 'setTheme', 'openSearch', 'buildShareText', 'openHlLabelEditor']);
    const labels = shownLabels(PDF_BOOK, { installed: (name) => allInstalled(name) && !missing.has(name) });
    for (const label of ['Reading mode', 'Theme: Dark', 'Search in book', 'Share book stats', 'Rename highlight colours']) {
      assert.ok(!labels.includes(label), label);
    }
    assert.ok(labels.includes('Share Orvel Reader (app)'));
  });

  it('names the highlight commands by the reader\'s labels', () => {
    const labels = shownLabels(PDF_BOOK, { labels: { ...LABELS, teal: '<b>' } });
    assert.ok(labels.includes('<b>'));
  });
});

describe('filtering the palette', () => {
  const rowsFor = (book, query, totalPages = 0) => filterPaletteRows(commandsFor(book), query, totalPages);

  it('lists the first eight core commands, then highlights, then shares for the empty query', () => {
    const rows = rowsFor(NO_BOOK, '  ');
    assert.deepEqual(rows.map((r) => r.label), [
      'Reading mode', 'Toggle sidebar', 'Toggle analysis', 'Library', 'Theme: Light', 'Theme: Sepia', 'Theme: Dark',
      'Font: Lora', 'Rename highlight colours', 'Share Orvel Reader (app)',
    ]);
    assert.deepEqual(rows.filter((_, i) => groupHeadings(rows, '')[i]).map((r) => r.group), ['View', 'Appearance', 'Highlight', 'Share']);
  });

  it('offers a page jump for a bare number', () => {
    const rows = rowsFor(PDF_BOOK, '12', 300);
    assert.deepEqual(rows.map((r) => [r.label, r.sub, r.goToPage]), [['Go to page 12', 'of 300', 12]]);
    assert.equal(rowsFor(NO_BOOK, '12')[0].sub, '');
  });

  it('finds the share commands under one group name, and others that mention sharing', () => {
    const rows = rowsFor({ ...PDF_BOOK, highlightCount: 1 }, 'share');
    assert.deepEqual(rows.map((r) => r.group), ['Share', 'Share', 'Share', 'Share', 'Share', 'Share']);
    assert.deepEqual(groupHeadings(rows, 'share'), [true, false, false, false, false, false]);
    const mixed = [{ group: 'File', label: 'Export annotations', sub: 'share' }, ...rows];
    assert.deepEqual(groupHeadings(mixed, 'share').slice(0, 3), [false, true, false]);
  });

  it('finds the yellow highlight by its label and marks "Key"', () => {
    const rows = rowsFor(PDF_BOOK, 'KEY');
    const yellow = rows.find((r) => r.icon === 'hl-yellow');
    assert.ok(yellow);
    assert.equal(highlightMatch(yellow.label, 'KEY'), '<mark class="pal-match">Key</mark> idea');
  });

  it('shows "No matching commands" as an empty list', () => {
    assert.deepEqual(rowsFor(PDF_BOOK, 'zzzz'), []);
  });
});

describe('marking the query in a label', () => {
  const cases = [
    ['escapes each piece after finding the query in the raw label', 'Q&A notes', 'amp', 'Q&amp;A notes'],
    ['marks an ampersand itself', 'Q&A', '&', 'Q<mark class="pal-match">&amp;</mark>A'],
    ['shows a label of markup as text', '<b>', '', '&lt;b&gt;'],
    ['marks inside markup text without breaking it', '<b>bold</b>', 'b>b', '&lt;<mark class="pal-match">b&gt;b</mark>old&lt;/b&gt;'],
    ['marks the first match only, in any case', 'Share, share', 'SHARE', '<mark class="pal-match">Share</mark>, share'],
  ];
  for (const [name, label, query, html] of cases) it(name, () => assert.equal(highlightMatch(label, query), html));
});

describe('the page prompt', () => {
  it('reads the leading whole number above 0', () => {
    assert.deepEqual(['abc', '0', '7 pages', ' 12', '', '-3', '3.9'].map(pageFromAnswer), [null, null, 7, 12, null, null, 3]);
  });

  it('asks with the page count when there is one', () => {
    assert.equal(pagePrompt(300), 'Go to page (1\u2013300):');
    assert.equal(pagePrompt(0), 'Go to page:');
  });
});

describe('the theme cycle', () => {
  it('steps light, sepia, dark and back, labelling the theme', () => {
    assert.deepEqual(['', 'light', 'sepia', 'dark', 'night'].map(nextTheme), ['sepia', 'sepia', 'dark', 'light', 'light']);
    assert.equal(themeLabel(nextTheme('dark')), 'Theme: Light');
    assert.equal(themeLabel(''), 'Theme: Light');
  });
});
