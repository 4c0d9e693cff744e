import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { DOMParser, XMLSerializer } from '@xmldom/xmldom';
import { sanitizeBookTree } from '../lib/book-markup.js';

const XHTML_NS = 'http://www.w3.org/1999/xhtml';

function parse(body, head = '') {
  return new DOMParser().parseFromString(
    `<html xmlns="${XHTML_NS}" xmlns:xlink="http://www.w3.org/1999/xlink"><head>${head}</head><body>${body}</body></html>`,
    'application/xhtml+xml',
  );
}

function serialized(doc) {
  return new XMLSerializer().serializeToString(doc);
}

function all(doc) {
  return Array.from(doc.getElementsByTagName('*'));
}

describe('book markup made safe before it enters the page', () => {
  it('removes every way in for script', () => {
    const doc = parse(
      [
        '<p onclick="x()" ONMOUSEOVER="x()">text</p>',
        '<script>x()</script>',
        '<svg xmlns="http://www.w3.org/2000/svg" onload="x()"><script>x()</script><rect width="1" height="1"/>',
        '<set attributeName="href" to="javascript:x()"/><animate attributeName="onclick" to="x()"/></svg>',
        '<a href="javascript:x()">one</a><a href=" JaVa\tScRiPt:x()">two</a><a href="data:text/html,&lt;script&gt;x()&lt;/script&gt;">three</a>',
        '<a xlink:href="vbscript:x()">four</a>',
        '<iframe src="one.xhtml"/><frameset/><object data="a.swf"/><embed src="a.swf"/>',
        '<form action="javascript:x()"><button formaction="javascript:x()">go</button></form>',
      ].join(''),
      '<meta http-equiv="Refresh" content="0; url=javascript:x()"/><script src="evil.js"/>',
    );
    const removed = sanitizeBookTree(doc);
    const text = serialized(doc);
    assert.ok(removed > 0);
    assert.doesNotMatch(text, /script[^s]|\bon[a-z]+=|x\(\)|<iframe|<object|<embed|<frameset|refresh/i, text);
    // What was around the ways in stays: the paragraph, the drawing, the links' texts, the form.
    assert.deepEqual(all(doc).map((element) => element.localName), ['html', 'head', 'body', 'p', 'svg', 'rect', 'a', 'a', 'a', 'a', 'form', 'button']);
    assert.deepEqual(Array.from(doc.getElementsByTagName('a')).map((a) => a.textContent), ['one', 'two', 'three', 'four']);
  });

  it('keeps structure, formatting, links, images, styles and plain data images', () => {
    const body = [
      '<h2 id="c3">Chapter 3</h2><p class="first" style="text-align:center">The <em>lamp</em> room</p>',
      '<ul><li>one</li></ul><table><tr><td>cell</td></tr></table>',
      '<a href="ch04.xhtml#p2">next</a><a href="https://example.org/x">out</a>',
      '<img src="../Images/plate.png" alt="plate"/><img src="data:image/png;base64,AAAA" alt=""/>',
    ].join('');
    const doc = parse(body, '<link rel="stylesheet" type="text/css" href="../Styles/book.css"/><style>p{margin:0}</style>');
    const before = serialized(doc);
    assert.equal(sanitizeBookTree(doc), 0);
    assert.equal(serialized(doc), before);
    assert.deepEqual(all(doc).map((element) => element.localName), [
      'html', 'head', 'link', 'style', 'body', 'h2', 'p', 'em', 'ul', 'li', 'table', 'tr', 'td', 'a', 'a', 'img', 'img',
    ]);
  });

  it('cleans the element it is given as well as what lies inside it', () => {
    const doc = parse('<div onclick="x()"><p onmouseup="x()">kept</p></div>');
    const div = doc.getElementsByTagName('div')[0];
    assert.equal(sanitizeBookTree(div), 2);
    assert.equal(serialized(div), `<div xmlns="${XHTML_NS}"><p>kept</p></div>`);
  });
});
