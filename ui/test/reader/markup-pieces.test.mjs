// Giant and hostile Markdown and HTML through the code that prepares a one-page book: marked's
// conversion with its rules made sticky, the pieces the page is built from, and the bounds on
// elements and attributes applied before anything parses the markup. Each shape ends in a bounded
// result; how long it takes is the bench's to report.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import * as marked from 'marked';
import { lexMarkdown, markdownPieces } from '../../lib/reader/markdown-book.js';
import { boundMarkup, MAX_ATTRIBUTES_PER_ELEMENT, MAX_ELEMENTS_PER_PAGE } from '../../lib/reader/markup-bounds.js';
import { bodyPieces, PART_CHARS, pieceInserter } from '../../lib/reader/markup-pieces.js';
import { HOSTILE_HTML, HOSTILE_MARKDOWN, novelMarkdown } from '../../../tests/fixtures/markup-books.mjs';

const lines = (count, line) => Array.from({ length: count }, (_, index) => line(index)).join('\n');

// The pieces' markup as one text, each shell's parts put into its innermost element.
function joined(pieces) {
  return pieces.map(({ shell, parts }) => (shell ? shell.replace(/((?:<\/\w+>\n?)+)$/, `${parts.join('')}$1`) : parts.join(''))).join('');
}
const withoutBreaks = (markup) => markup.replace(/\n/g, '');

describe('Markdown books', () => {
  it('converts as marked does, with its rules tried only where the text begins', () => {
    const book = [
      '# Down the Rabbit-Hole', 'Alice was *beginning* to get **very** tired.', 'Title\n=====', '- one\n- two\n\n  loose', '1. first\n2) second',
      '> a quote\nlazily continued', '```js\nconst x = 1;\n```', '    indented code', '---', '<div>raw *html*</div>', '| a | b |\n|---|---|\n| 1 | 2 |',
      '[a link][ref] and <http://example.com> and www.example.org, ~~struck~~, `code`, a\\*b', '[ref]: http://example.com/ref "Title"', '- [x] done\n- [ ] not',
    ].join('\n\n');
    assert.equal(marked.parser(lexMarkdown(marked, book)), marked.parse(book));
  });

  const shapes = [
    { name: 'a 170 KB novel', text: novelMarkdown() },
    { name: '2,000 one-line paragraphs', text: lines(2_000, (n) => `Paragraph ${n} says a few words.\n`) },
    ...Object.entries(HOSTILE_MARKDOWN).map(([shape, make]) => ({ name: `50,000 ${shape}`, text: make(50_000) })),
  ];
  for (const { name, text } of shapes) {
    it(`gives ${name} as marked's markup, in parts of bounded size`, () => {
      const pieces = markdownPieces(marked, text);
      assert.equal(withoutBreaks(joined(pieces)), withoutBreaks(marked.parse(text)));
      for (const { parts } of pieces) {
        for (const part of parts) assert.ok(part.length < 2 * PART_CHARS, `a part of ${part.length} characters`);
      }
    });
  }
});

describe('markup bounds', () => {
  const attributes = (count) => Array.from({ length: count }, (_, index) => ` data-a${index}="v ${index} >"`).join('');

  it('leaves out the attributes of an element past the cap, and nothing else', () => {
    const { markup, trimmedElements } = boundMarkup(`<ruby>x<rt id="kept"${attributes(50_000)}>y</rt></ruby><br a=1 b='2'/><p c>z</p>`);
    assert.equal(trimmedElements, 1);
    const doc = new JSDOM(markup).window.document;
    assert.equal(doc.querySelector('rt').attributes.length, MAX_ATTRIBUTES_PER_ELEMENT);
    assert.equal(doc.querySelector('rt').id, 'kept');
    assert.equal(doc.querySelector('rt').textContent, 'y');
    assert.deepEqual([doc.querySelector('br').getAttribute('b'), doc.querySelector('p').hasAttribute('c'), doc.body.textContent], ['2', true, 'xyz']);
    // An XHTML document stays well-formed.
    const xhtml = boundMarkup(`<html xmlns="http://www.w3.org/1999/xhtml"><body><img${attributes(300)}/></body></html>`).markup;
    const parsed = new JSDOM(xhtml, { contentType: 'application/xhtml+xml' }).window.document;
    assert.equal(parsed.getElementsByTagName('parsererror').length, 0);
    assert.equal(parsed.getElementsByTagName('img')[0].attributes.length, MAX_ATTRIBUTES_PER_ELEMENT);
  });

  for (const [shape, make] of Object.entries(HOSTILE_HTML).filter(([name]) => name.startsWith('<'))) {
    it(`cuts 300,000 siblings ${shape} at the page's bound`, () => {
      const { markup, elements, cut } = boundMarkup(make(300_000), { maxElements: MAX_ELEMENTS_PER_PAGE });
      assert.deepEqual([elements, cut], [MAX_ELEMENTS_PER_PAGE, true]);
      // Cut before the sibling past the bound, which html and body leave room for.
      assert.equal(markup, make(MAX_ELEMENTS_PER_PAGE - 2).replace('</body></html>', ''));
    });
  }

  it('leaves a book within the bounds as it is', () => {
    const book = `<html><head><title>T</title></head><body>${'<p class="c" title="a > b">Words &amp; more.</p>'.repeat(1_000)}<!-- <p --></body></html>`;
    assert.deepEqual(boundMarkup(book, { maxElements: MAX_ELEMENTS_PER_PAGE }), { markup: book, elements: 1_005, cut: false, trimmedElements: 0 });
  });
});

describe('an HTML book in pieces', () => {
  // The pieces put together as the page puts them, without the holders of its parts.
  function rebuilt(pieces) {
    const { document } = new JSDOM('').window;
    const fragmentOf = (markup) => document.createRange().createContextualFragment(markup);
    const place = pieceInserter(document.body);
    for (const piece of pieces) {
      const into = place(piece, fragmentOf);
      for (const part of piece.parts) into.append(fragmentOf(part));
    }
    return document.body.innerHTML;
  }

  it('puts the body back together from its pieces, a long element given as a shell and parts', () => {
    const paragraphs = Array.from({ length: 3_000 }, (_, index) => `<p>Paragraph ${index} &amp; &lt;more&gt;</p>`).join('');
    const body = new JSDOM(`<body><h1>Title</h1>text<div class="all"><section>${paragraphs}</section><p>after</p></div><table>${'<tr><td>1</td></tr>'.repeat(300)}</table><p>end</p></body>`).window.document.body;
    const pieces = Array.from(bodyPieces(body));
    assert.deepEqual(pieces.filter(({ shell }) => shell).map(({ shell, depth }) => [shell, depth]), [['<div class="all"></div>', 0], ['<section></section>', 1]]);
    assert.ok(pieces.every(({ parts }) => parts.every((part) => part.length < 2 * PART_CHARS) || parts[0].startsWith('<table>')));
    assert.equal(rebuilt(pieces), body.innerHTML);
  });

  it('gives elements nested thousands deep as a shell a level', () => {
    const body = new JSDOM(HOSTILE_HTML['<itemref>'](2_000)).window.document.body;
    const pieces = Array.from(bodyPieces(body));
    assert.ok(pieces.every(({ parts }) => parts.every((part) => part.length < 2 * PART_CHARS)));
    assert.equal(rebuilt(pieces), body.innerHTML);
  });
});
