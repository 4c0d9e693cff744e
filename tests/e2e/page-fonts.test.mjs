// The page's own fonts in the real program: a text book's Cyrillic and Greek paragraphs drawn in
// the reader's chosen family from the subsets shipped inside the program, not in a fallback font.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, openTextBook, reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;

const CYRILLIC = 'Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему.';
const GREEK = 'Ἄνδρα μοι ἔννεπε, Μοῦσα, πολύτροπον, ὃς μάλα πολλὰ πλάγχθη.';
const VIETNAMESE = 'Trăm năm trong cõi người ta, chữ tài chữ mệnh khéo là ghét nhau.';

// For each sample character: the ranges of the chosen family's faces that the page loaded and that
// hold it, and the family the paragraph is set in.
function loadedFaces(app, family, samples) {
  return app.script(async (name, chars) => {
    await document.fonts.ready;
    const holds = (range, code) => range.split(',').some((part) => {
      const [first, last = first] = part.trim().replace(/^U\+/i, '').split('-').map((hex) => parseInt(hex, 16));
      return code >= first && code <= last;
    });
    const faces = [...document.fonts].filter((face) => face.family.replace(/["']/g, '') === name && face.status === 'loaded');
    const column = document.querySelector('#txt-viewer .txt-page');
    return {
      family: getComputedStyle(column).fontFamily.split(',')[0].replace(/["']/g, '').trim(),
      found: chars.map((char) => [char, faces.some((face) => holds(face.unicodeRange, char.codePointAt(0)))]),
    };
  }, family, samples);
}

describe('the page\'s own fonts', { skip }, () => {
  let app;
  let scratch;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-page-fonts-'));
    const book = join(scratch, 'scripts.txt');
    writeFileSync(book, ['Scripts', CYRILLIC, GREEK, VIETNAMESE].join('\n\n'));
    app = await launch();
    await openReader(app, { needs: ['setFont'] });
    await openTextBook(app, book);
  });
  after(async () => {
    await app?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('draws Cyrillic, Greek and Vietnamese paragraphs in the chosen family\'s own subsets', async () => {
    const cases = [
      ['IBM Plex Sans', ['Ж', 'ω', 'ữ']],
      // Lora has no Greek subset: its Greek comes from a fallback font.
      ['Lora', ['Ж', 'ữ']],
    ];
    for (const [family, samples] of cases) {
      await app.script((name) => window.setFont(name, document.querySelector(`.font-opt[data-family="${name}"]`)), family);
      const shown = await loadedFaces(app, family, samples);
      assert.deepEqual(shown, { family, found: samples.map((char) => [char, true]) }, family);
    }
  });
});
