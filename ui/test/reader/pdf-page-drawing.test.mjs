// The word boxes of a PDF page's text layer and the pixels of its image, from real pages.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as mupdf from 'mupdf';
import { makeOutlinePdf, makeWordPagesPdf, pageWordSentence } from '../../../tests/fixtures/pdf.mjs';
import { textLayerItems, textLayerRuns } from '../../lib/reader/pdf-text-layer.js';
import { drawPagePixels } from '../../lib/reader/pixels.js';
import { withPage } from '../../../tests/fixtures/mupdf-documents.mjs';

function itemsOf(page, scale) {
  const text = page.toStructuredText('preserve-spans');
  try {
    return textLayerItems(text, scale, page.getBounds());
  } finally {
    text.destroy();
  }
}

// A structured text that walks the given characters ([character, quad, font] or 'end' for a line
// end).
function walking(events) {
  return {
    walk(walker) {
      for (const event of events) {
        if (event === 'end') walker.endLine();
        else walker.onChar(event[0], null, event[2] ?? null, 0, event[1]);
      }
    },
  };
}

// The quadrilateral of an upright glyph box.
function quad(left, top, right, bottom) {
  return [left, top, right, top, left, bottom, right, bottom];
}

describe('textLayerItems', () => {
  it('gives one box per word of a real page, with the sentence\'s words in order', () => {
    withPage(makeWordPagesPdf(), 0, (page) => {
      const items = itemsOf(page, 1);
      const words = items.filter((item) => !item.lineBreak);
      assert.equal(words.map((w) => w.text).join(''), pageWordSentence('alpha'));
      assert.deepEqual(words.map((w) => w.text.endsWith(' ')), words.map((_, i) => i < words.length - 1),
        'a space after every word but the line\'s last');
      assert.equal(items.at(-1).lineBreak, true);
      const [, , right, bottom] = page.getBounds();
      for (const word of words) {
        assert.ok(word.left >= 0 && word.top >= 0 && word.left + word.width <= right && word.top + word.height <= bottom, word.text);
      }
      for (let i = 1; i < words.length; i++) assert.ok(words[i].left > words[i - 1].left, 'left to right on one line');
    });
  });

  it('puts a line break after every line of a page of prose and scales every box with the zoom', () => {
    withPage(makeOutlinePdf(), 1, (page) => {
      const text = page.toStructuredText();
      const lines = text.asText().split('\n').filter((line) => line.trim());
      text.destroy();
      const atOne = itemsOf(page, 1);
      assert.equal(atOne.filter((item) => item.lineBreak).length, lines.length);
      const wordsOf = (items) => items.filter((item) => !item.lineBreak);
      assert.equal(wordsOf(atOne).map((w) => w.text.trim()).join(' '), lines.join(' ').split(/\s+/).join(' '));

      const atTwo = wordsOf(itemsOf(page, 2));
      wordsOf(atOne).forEach((word, i) => {
        for (const key of ['left', 'top', 'width', 'height']) assert.ok(Math.abs(atTwo[i][key] - 2 * word[key]) < 1e-9, `${word.text} ${key}`);
      });
    });
  });

  it('bounds a word by its glyphs, measured from the page origin, drops words without area and names the face of its first letter', () => {
    const items = textLayerItems(walking([
      ['a', quad(12, 22, 16, 30), 'Mono'], ['b', [16, 21, 21, 21, 16, 31, 21, 31], 'Serif'], [' ', quad(21, 22, 23, 30)],
      ['c', quad(24, 22, 24, 30), 'Serif'],
      'end',
      ['d', quad(10, 40, 14, 49), 'Serif'], ['\u00a0', quad(14, 40, 15, 49)], ['e', quad(15, 40, 19, 49), 'Mono'],
      'end',
    ]), 2, [10, 20], (font) => font.toLowerCase());
    assert.deepEqual(items, [
      { text: 'ab ', left: 4, top: 2, width: 18, height: 20, face: 'mono' },
      { lineBreak: true },
      { text: 'd ', left: 0, top: 40, width: 8, height: 18, face: 'serif' },
      { text: 'e', left: 10, top: 40, width: 8, height: 18, face: 'mono' },
      { lineBreak: true },
    ]);
    assert.equal(textLayerItems(walking([['x', quad(0, 0, 1, 1), 'Serif'], 'end']), 1, [0, 0])[0].face, null, 'no face without faceOf');
  });
});

// A layer font in which every character is `share` of the size wide (narrow letters half that), its
// advances rounded to whole pixels, as the engine does at small sizes.
function fontOf(share) {
  const advance = (c) => (/[il.,' ]/.test(c) ? share / 2 : share);
  return (text, size) => [...text].reduce((sum, c) => sum + Math.round(advance(c) * size), 0);
}

// The page's own font as a layer font: each character's printed advance over its size (a word of
// bold text takes the width of its first appearance).
function printedFontOf(page) {
  const widths = new Map();
  const text = page.toStructuredText('preserve-spans');
  text.walk({
    onChar(character, _origin, _font, size, quad) {
      if (!widths.has(character)) widths.set(character, (quad[2] - quad[0]) / size);
    },
  });
  text.destroy();
  return (chars, size) => [...chars].reduce((sum, c) => sum + (widths.get(c) ?? 0.5) * size, 0);
}

// Where the engine puts the edges of each word of a run: its letters and spaces at their widths,
// each character followed by the run's letter spacing and each space by its word spacing.
function laidOut(run, widthAt) {
  const boxes = [];
  let x = run.left;
  for (const text of run.text.match(/\S+\s*/g)) {
    const letters = text.trimEnd();
    const right = x + widthAt(letters, run.fontSize) + [...letters].length * run.letterSpacing;
    boxes.push({ text, left: x, right });
    const spaces = text.length - letters.length;
    x += widthAt(text, run.fontSize) + [...text].length * run.letterSpacing + spaces * run.wordSpacing;
  }
  return boxes;
}

describe('textLayerRuns', () => {
  const textOf = (entries) => entries.map((entry) => (entry.lineBreak ? ' ' : entry.text)).join('');
  const words = (items) => items.filter((item) => !item.lineBreak);

  // Every word laid out within the drift a run allows of its printed box.
  function assertHugsPrint(runs, items, widthAt) {
    const printed = words(items);
    const placed = runs.filter((run) => !run.lineBreak).flatMap((run) => laidOut(run, widthAt));
    assert.equal(placed.length, printed.length);
    placed.forEach((box, i) => {
      const word = printed[i];
      const allowed = Math.max(1, word.height * 0.12) + 0.01;
      assert.equal(box.text, word.text);
      assert.ok(Math.abs(box.left - word.left) <= allowed && Math.abs(box.right - (word.left + word.width)) <= allowed,
        `${box.text}: ${box.left}–${box.right} against ${word.left}+${word.width}`);
    });
  }

  it('keeps the text of a real page in order and lays every word out over its print, in about a run per line', () => {
    withPage(makeOutlinePdf(), 1, (page) => {
      const items = itemsOf(page, 1.3);
      const lines = items.filter((item) => item.lineBreak).length;
      for (const [font, widthAt, runsPerLine] of [['its own', printedFontOf(page), 1.5], ['an unlike, hinted', fontOf(0.5), null]]) {
        const runs = textLayerRuns(items, widthAt);
        assert.equal(textOf(runs), textOf(items), font);
        assertHugsPrint(runs, items, widthAt);
        if (runsPerLine) assert.ok(runs.length - lines <= lines * runsPerLine, `${font} font: ${runs.length - lines} runs for ${lines} lines`);
      }
    });
  });

  it('sets a line whose print matches the layer font as one run, ending exactly where the print ends', () => {
    const widthAt = fontOf(0.5);
    // 10 px letters and 5 px spaces in a 20 px line: the font at 20 px, spaces stretched by 2 px.
    const word = (text, left) => ({ text, left, top: 10, width: widthAt(text.trimEnd(), 20), height: 20, face: 'serif' });
    const [run, lineBreak] = textLayerRuns([word('one ', 0), word('two ', 37), word('sixty', 74), { lineBreak: true }], widthAt);
    assert.deepEqual(run, { text: 'one two sixty', face: 'serif', left: 0, top: 10, fontSize: 20, lineHeight: 20, letterSpacing: 0, wordSpacing: 2 });
    assert.deepEqual(lineBreak, { lineBreak: true });
  });

  it('starts a new run at a line break, at a word raised, larger, back to the left, far off or in another face, and after a word without a space', () => {
    const widthAt = fontOf(0.5);
    const word = (text, left, top = 10, height = 10) => ({ text, left, top, width: widthAt(text.trimEnd(), height), height });
    const items = [
      word('one ', 0), word('two ', 17.5), word('2 ', 33, 6, 6), word('three ', 38), word('big ', 70, 5, 20),
      word('back ', 20), word('gap ', 42.5), word('far ', 120), word('end', 137.5), word('on', 160),
      { lineBreak: true },
      word('next', 0, 30),
    ];
    const runs = textLayerRuns(items, widthAt);
    assert.deepEqual(runs.map((run) => (run.lineBreak ? '|' : run.text.trim())),
      ['one two', '2', 'three', 'big', 'back gap', 'far end', 'on', '|', 'next']);
    assert.deepEqual(runs.filter((run) => !run.lineBreak).map((run) => run.fontSize), [10, 6, 10, 20, 10, 10, 10, 10]);
    assertHugsPrint(runs, items, widthAt);

    const faces = textLayerRuns([{ ...word('say ', 0), face: 'serif' }, { ...word('code', 20), face: 'mono' }], widthAt);
    assert.deepEqual(faces.map((run) => [run.text, run.face]), [['say ', 'serif'], ['code', 'mono']], 'another face');
  });

  it('sets a run at a whole font size and stretches its letters to the printed width', () => {
    const widthAt = fontOf(0.6);
    const [run] = textLayerRuns([{ text: 'word', left: 3, top: 4, width: 24, height: 9.37 }], widthAt);
    assert.deepEqual([run.left, run.top, run.fontSize, run.lineHeight], [3, 4, 10, 9.37]);
    assert.ok(Math.abs(laidOut(run, widthAt)[0].right - 27) < 0.01);
  });
});

describe('drawPagePixels', () => {
  // MuPDF's own drawing of the page on opaque white, as RGB.
  function opaqueRgb(page, scale) {
    const pixmap = page.toPixmap(mupdf.Matrix.scale(scale, scale), mupdf.ColorSpace.DeviceRGB, false);
    try {
      return { rgb: Uint8Array.from(pixmap.getPixels()), width: pixmap.getWidth(), height: pixmap.getHeight(), stride: pixmap.getStride() };
    } finally {
      pixmap.destroy();
    }
  }

  it('gives the colours of MuPDF\'s opaque drawing at every scale, every pixel opaque', () => {
    for (const scale of [1, 1.37, 2]) {
      withPage(makeWordPagesPdf(), 0, (page) => {
        const { pixels, width, height } = drawPagePixels(mupdf, page, scale);
        const expected = opaqueRgb(page, scale);
        assert.deepEqual([width, height], [expected.width, expected.height], `size at ${scale}`);
        assert.equal(pixels.length, width * height * 4);
        let furthest = 0;
        let darkest = 255;
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const at = (y * width + x) * 4;
            const from = y * expected.stride + x * 3;
            assert.equal(pixels[at + 3], 255, `alpha at ${x},${y}`);
            for (let c = 0; c < 3; c++) furthest = Math.max(furthest, Math.abs(pixels[at + c] - expected.rgb[from + c]));
            darkest = Math.min(darkest, pixels[at]);
          }
        }
        assert.ok(furthest <= 1, `colours at ${scale} differ by ${furthest}`);
        assert.ok(darkest < 80, `the text is drawn (darkest red value ${darkest})`);
      });
    }
  });

  it('draws into the spare buffer it is given when it has the length, else into a new one', () => {
    withPage(makeWordPagesPdf(), 0, (page) => {
      const { pixels } = drawPagePixels(mupdf, page, 1);
      const spare = new Uint8ClampedArray(pixels.length);
      const lengths = [];
      const again = drawPagePixels(mupdf, page, 1, (length) => {
        lengths.push(length);
        return spare;
      });
      assert.equal(again.pixels, spare);
      assert.deepEqual(lengths, [pixels.length]);
      assert.deepEqual(again.pixels, pixels);
      const wrongLength = new Uint8ClampedArray(8);
      assert.notEqual(drawPagePixels(mupdf, page, 1, () => wrongLength).pixels, wrongLength);
    });
  });
});

describe('text layer characters and words', () => {
  // A walk as the engine gives it (each character one UTF-16 unit: the low 16 bits of its code
  // point), with the plain text that has every character whole.
  const walkingWithText = (events, plain) => ({ ...walking(events), asText: () => plain });
  const unit = (character) => String.fromCharCode(character.codePointAt(0) % 0x10000);
  const glyphs = (word, left, top, width = 5, height = 10) => Array.from(word, (character, i) => [unit(character), quad(left + i * width, top, left + (i + 1) * width, top + height)]);
  const words = (items) => items.filter((item) => !item.lineBreak).map((item) => item.text);
  const breaks = (items) => items.filter((item) => item.lineBreak).length;

  const cases = [
    ['a mathematical italic letter beyond U+FFFF', [...glyphs('\u{1D45D}=1', 0, 0), 'end'], '\u{1D45D}=1\n\n', ['\u{1D45D}=1'], 1],
    ['Old Hungarian letters', [...glyphs('\u{10CC0}\u{10CC1}', 0, 0), 'end'], '\u{10CC0}\u{10CC1}\n\n', ['\u{10CC0}\u{10CC1}'], 1],
    ['a glyph a line on one print line', [...Array.from('Antrag').flatMap((c, i) => [...glyphs(c, i * 5, 0), 'end'])], 'A\nn\nt\nr\na\ng\n\n', ['Antrag'], 1],
    ['a word cut in two by a line end', [...glyphs('las', 0, 0), 'end', ...glyphs('t', 15, 0), [' ', quad(20, 0, 23, 10)], ...glyphs('page', 23, 0), 'end'], 'las\nt page\n\n', ['last ', 'page'], 1],
    ['two print lines stay two', [...glyphs('one', 0, 0), 'end', ...glyphs('two', 0, 14), 'end'], 'one\ntwo\n\n', ['one', 'two'], 2],
    ['a plain text that does not fit the walk keeps the walked units', [...glyphs('ab', 0, 0), 'end'], 'abc\n', ['ab'], 1],
  ];
  for (const [name, events, plain, expected, lineBreaks] of cases) {
    it(name, () => {
      const items = textLayerItems(walkingWithText(events, plain), 1, [0, 0]);
      assert.deepEqual(words(items), expected);
      assert.equal(breaks(items), lineBreaks);
      assert.equal(items.at(-1).lineBreak, true);
    });
  }
});
