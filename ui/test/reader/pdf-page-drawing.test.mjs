// The word boxes of a PDF page's text layer and the pixels of its image, from real pages.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as mupdf from 'mupdf';
import { makeOutlinePdf, makeWordPagesPdf, pageWordSentence } from '../../../tests/fixtures/pdf.mjs';
import { textLayerItems } from '../../lib/reader/pdf-text-layer.js';
import { rgbToRgba } from '../../lib/reader/pixels.js';
import { withPage } from '../../../tests/fixtures/mupdf-documents.mjs';

function itemsOf(page, scale) {
  const text = page.toStructuredText('preserve-spans');
  try {
    return textLayerItems(text, scale, page.getBounds());
  } finally {
    text.destroy();
  }
}

// A structured text that walks the given characters ([character, quad] or 'end' for a line end).
function walking(events) {
  return {
    walk(walker) {
      for (const event of events) {
        if (event === 'end') walker.endLine();
        else walker.onChar(event[0], null, null, 0, event[1]);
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

  it('bounds a word by its glyphs, measured from the page origin, and drops words without area', () => {
    const items = textLayerItems(walking([
      ['a', quad(12, 22, 16, 30)], ['b', [16, 21, 21, 21, 16, 31, 21, 31]], [' ', quad(21, 22, 23, 30)],
      ['c', quad(24, 22, 24, 30)],
      'end',
      ['d', quad(10, 40, 14, 49)], ['\u00a0', quad(14, 40, 15, 49)], ['e', quad(15, 40, 19, 49)],
      'end',
    ]), 2, [10, 20]);
    assert.deepEqual(items, [
      { text: 'ab ', left: 4, top: 2, width: 18, height: 20 },
      { lineBreak: true },
      { text: 'd ', left: 0, top: 40, width: 8, height: 18 },
      { text: 'e', left: 10, top: 40, width: 8, height: 18 },
      { lineBreak: true },
    ]);
  });
});

describe('rgbToRgba', () => {
  it('copies the colours of each row, skipping the row padding, and makes every pixel opaque', () => {
    const rgb = Uint8ClampedArray.from([1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99]);
    assert.deepEqual([...rgbToRgba(rgb, 2, 2, 8)], [1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255]);
  });

  it('gives a page\'s blank margin as opaque white and its ink as dark', () => {
    withPage(makeWordPagesPdf(), 0, (page) => {
      const pixmap = page.toPixmap(mupdf.Matrix.scale(1, 1), mupdf.ColorSpace.DeviceRGB, false);
      try {
        assert.equal(pixmap.getNumberOfComponents(), 3);
        const width = pixmap.getWidth();
        const rgba = rgbToRgba(pixmap.getPixels(), width, pixmap.getHeight(), pixmap.getStride());
        assert.deepEqual([...rgba.subarray(0, 4)], [255, 255, 255, 255], 'the top-left corner');
        let darkest = 255;
        for (let i = 0; i < rgba.length; i += 4) darkest = Math.min(darkest, rgba[i]);
        assert.ok(darkest < 80, `the text is drawn (darkest red value ${darkest})`);
      } finally {
        pixmap.destroy();
      }
    });
  });
});
