// What a PDF page's annotations and form fields show joins the page's text (for search, reports and
// the analysis) after the page's own, and lies in the page's text layer.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as mupdf from 'mupdf';
import { FIELD_VALUE, NOTE_TEXT, makeAnnotatedPdf, makeWordPagesPdf } from '../../../tests/fixtures/pdf.mjs';
import { extractPdfText } from '../../lib/reader/pdf-text.js';
import { annotationLayerItems } from '../../lib/reader/pdf-text-layer.js';
import { withPage } from '../../../tests/fixtures/mupdf-documents.mjs';

describe('annotation and field text', () => {
  it('follows the page\'s own text, a free-text note\'s and a filled field\'s, and the text layer holds both', async () => {
    const doc = mupdf.Document.openDocument(makeAnnotatedPdf(), 'application/pdf');
    try {
      const { fullText } = await extractPdfText(doc);
      const own = fullText.indexOf('its own words');
      assert.ok(own >= 0);
      for (const words of [NOTE_TEXT, FIELD_VALUE]) assert.ok(fullText.indexOf(words) > own, words);
    } finally {
      doc.destroy();
    }
    withPage(makeAnnotatedPdf(), 0, (page) => {
      const layer = annotationLayerItems(page, 1, page.getBounds()).filter((item) => !item.lineBreak).map((item) => item.text).join('');
      for (const words of [NOTE_TEXT, FIELD_VALUE]) assert.ok(layer.replace(/\s+/g, ' ').includes(words), words);
    });
    // A page without annotations has none.
    withPage(makeWordPagesPdf(), 0, (page) => assert.deepEqual(annotationLayerItems(page, 1, page.getBounds()), []));
  });
});
