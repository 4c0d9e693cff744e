// The book-markup sanitiser on a real DOM implementation (jsdom models template contents, character
// data, foreign content and the HTML parser's error recovery as the web engine does). Each cleaned
// document is parsed again the way its frame parses it, scripting on, and searched for anything
// that could run, load from outside or navigate; the end-to-end test of the hostile book proves the
// same in the real web engine.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import createDOMPurify from 'dompurify';
import { BOOK_DOCUMENT_POLICY, BOOK_PARSER_TYPES, createBookSanitizer } from '../../lib/reader/book-markup.js';

const { html: HTML, xhtml: XHTML } = BOOK_PARSER_TYPES;
const sanitizer = createBookSanitizer(createDOMPurify, new JSDOM('').window);
const OUTSIDE = 'outside.test';

// A book document as epub.js serialises it before it goes to the frame.
function bookDocument(body, head = '') {
  return `<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xmlns:xlink="http://www.w3.org/1999/xlink" xml:lang="en" lang="en"><head><title>Chapter</title>${head}</head><body>${body}</body></html>`;
}

// The cleaned document as its frame reads it: parsed by its parser, with scripting on (so that a
// noscript's content is text, as in the frame), scripts allowed to run and tell.
function asFrameReadsIt(cleaned, parserType) {
  const frame = new JSDOM(cleaned, { contentType: parserType, runScripts: 'dangerously' });
  return { doc: frame.window.document, ran: frame.window.ranLog ?? [] };
}

const SCRIPT_ADDRESS = /^(?:javascript|vbscript|livescript|data):/;
const compactAddress = (value) => value.replace(/[\u0000-\u0020\u007f-\u00a0]/g, '').toLowerCase();
const LIVE_ELEMENTS = new Set([
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'base', 'form', 'input', 'button',
  'select', 'textarea', 'template', 'noscript', 'handler', 'listener', 'animate', 'set', 'foreignobject',
]);
const ADDRESS_ATTRIBUTES = new Set(['href', 'xlink:href', 'src', 'srcset', 'poster', 'data', 'action', 'formaction', 'background', 'ping']);

// Everything in a parsed document that could run, load from outside or navigate, as short texts.
function dangersIn(doc) {
  const found = [];
  const visit = (root) => {
    for (const element of root.querySelectorAll('*')) {
      const name = element.localName.toLowerCase();
      if (LIVE_ELEMENTS.has(name)) found.push(`<${name}>`);
      if (name === 'meta' && element.hasAttribute('http-equiv') && element.getAttribute('content') !== BOOK_DOCUMENT_POLICY) found.push('<meta http-equiv>');
      if (name === 'link' && !/^\s*stylesheet\s*$/i.test(element.getAttribute('rel') ?? '')) found.push(`<link rel=${element.getAttribute('rel')}>`);
      if (name === 'style' && element.textContent.includes(OUTSIDE)) found.push('outside address in <style>');
      for (const { name: attribute, value } of element.attributes) {
        const lower = attribute.toLowerCase();
        if (lower.startsWith('on')) found.push(`${lower} on <${name}>`);
        const isLink = (name === 'a' || name === 'area') && (lower === 'href' || lower === 'xlink:href');
        if (ADDRESS_ATTRIBUTES.has(lower) && SCRIPT_ADDRESS.test(compactAddress(value)) && !(lower === 'src' && /^data:image\//.test(compactAddress(value)))) {
          found.push(`${lower}="${value}" on <${name}>`);
        }
        if (!isLink && value.includes(OUTSIDE)) found.push(`outside address in ${lower} on <${name}>`);
      }
      if (element.content?.nodeType === 11) visit(element.content);
    }
  };
  visit(doc);
  return found;
}

const both = [HTML, XHTML];

// Hostile markup → what must not survive (anything dangersIn finds) and what must (texts of the
// document, elements found by selectors). Raw HTML shapes that are not well-formed XML only ever
// reach a frame that parses HTML; in a book they hide in character data, comments and
// processing instructions, which the first rows carry.
const HOSTILE = [
  {
    name: 'script elements, event handlers and script addresses',
    body: '<script>ran("script")</script><p id="kept" onclick="ran()" onmouseover="ran()">Words with handlers.</p><img src="missing.png" onerror="ran()"/>'
      + '<a href="jav&#x09;ascript:ran()">tab</a><a href="&#x0A; javascript:ran()">break</a><a href="JaVaScRiPt:ran()">case</a><a href="vbscript:ran()">vb</a>'
      + '<a href="data:text/html,%3Cscript%3Eran()%3C/script%3E">data</a><a href="data:image/svg+xml,x">data image</a>',
    modes: both,
    keeps: { texts: ['Words with handlers.', 'tab', 'break', 'case', 'vb', 'data image'], selectors: ['p#kept', 'img[src="missing.png"]'] },
  },
  {
    name: 'markup hidden in character data, a processing instruction and a comment',
    body: `<p>Before.</p><p><![CDATA[><script>ran()</script><img src=x onerror=ran()><iframe src="https://${OUTSIDE}/f"></iframe><meta http-equiv="refresh" content="0;url=https://${OUTSIDE}/r"><base href="https://${OUTSIDE}/">]]></p>`
      + `<div><?orvel ><img src="https://${OUTSIDE}/pi" onerror="ran()"><script src="/app.js"></script>?></div>`
      + `<div><!--><img src="https://${OUTSIDE}/comment" onerror="ran()">--></div>`,
    modes: both,
    keeps: { texts: ['Before.'] },
  },
  {
    name: 'a declared shadow root and an inert template',
    body: `<div id="host"><template shadowrootmode="open"><a href="https://${OUTSIDE}/l">shadow link</a><iframe src="https://${OUTSIDE}/f"></iframe><style>@import url(https://${OUTSIDE}/s.css);</style></template></div>`
      + `<template><img src="https://${OUTSIDE}/t" onerror="ran()"/><script>ran()</script></template>`,
    modes: both,
    keeps: { selectors: ['div#host'] },
  },
  {
    name: 'mutation shapes: foreign content around tables and styles',
    body: `<math><mtext><table><mglyph><style><img src="https://${OUTSIDE}/m" onerror="ran()"></style></mglyph></table></mtext></math>`
      + `<svg><style><img src="https://${OUTSIDE}/s" onerror="ran()"></style></svg>`
      + `<form><math><mtext></form><form><mglyph><style></math><img src="https://${OUTSIDE}/f" onerror="ran()">`,
    modes: [HTML],
  },
  {
    name: 'mutation shapes: a noscript with its own closing tag in an attribute',
    body: `<noscript><p title="</noscript><img src='https://${OUTSIDE}/n' onerror='ran()'>">Noscript words.</p></noscript>`,
    modes: [HTML],
    keeps: { texts: ['Noscript words.'] },
  },
  {
    name: 'the same shapes hidden in character data',
    body: `<div><![CDATA[<math><mtext><table><mglyph><style><img src="https://${OUTSIDE}/m" onerror="ran()"></style></mglyph></table></mtext></math>]]></div>`
      + `<div><![CDATA[<noscript><p title="</noscript><img src='https://${OUTSIDE}/n' onerror='ran()'>">x</p></noscript>]]></div>`,
    modes: both,
  },
  {
    name: 'objects, frames, plugins and media from outside',
    body: `<object data="https://${OUTSIDE}/o" type="text/html"><p>Object fallback words.</p></object><embed src="https://${OUTSIDE}/e"/>`
      + `<iframe src="https://${OUTSIDE}/i"></iframe><iframe srcdoc="&lt;script&gt;ran()&lt;/script&gt;"></iframe><noscript><p>Words for readers without script.</p></noscript>`
      + `<video src="https://${OUTSIDE}/v" poster="https://${OUTSIDE}/p"><source src="https://${OUTSIDE}/s"/><track src="https://${OUTSIDE}/t"/></video><audio src="https://${OUTSIDE}/a"></audio>`
      + `<img src="https://${OUTSIDE}/i.png" srcset="https://${OUTSIDE}/2x.png 2x" alt="remote"/><img srcset="own.png 1x, https://${OUTSIDE}/s.png 2x" alt=""/>`
      + `<table background="https://${OUTSIDE}/bg"><tr><td>Cell words.</td></tr></table><a href="#top" ping="https://${OUTSIDE}/ping">ping</a>`,
    modes: both,
    keeps: { texts: ['Object fallback words.', 'Words for readers without script.', 'Cell words.'], selectors: ['img[alt="remote"]', 'video', 'a[href="#top"]'] },
  },
  {
    name: 'SVG with scripts, handlers, a foreign object, script-writing animations and outside references',
    body: '<svg xmlns="http://www.w3.org/2000/svg" onload="ran()"><script>ran()</script><script href="/app.js"/><handler>ran()</handler>'
      + `<foreignObject><iframe xmlns="http://www.w3.org/1999/xhtml" src="https://${OUTSIDE}/f"></iframe></foreignObject>`
      + '<a id="svg-link" xlink:href="javascript:ran()"><text>Drawing words.</text><animate attributeName="href" values="javascript:ran()"/><set attributeName="xlink:href" to="javascript:ran()"/><animateTransform attributeName="href" values="javascript:ran()"/></a>'
      + `<image href="https://${OUTSIDE}/i"/><use href="https://${OUTSIDE}/u#x"/><filter id="f"><feImage href="https://${OUTSIDE}/fe"/></filter>`
      + `<rect width="1" height="1" fill="url(https://${OUTSIDE}/f#g)" style="filter: url(https://${OUTSIDE}/x#f)"/></svg>`,
    modes: both,
    keeps: { texts: ['Drawing words.'], selectors: ['svg rect', '#svg-link'] },
  },
  {
    name: 'a base address, refreshes, other metadata and links that are not the book\'s style sheets',
    head: `<base href="https://${OUTSIDE}/"/><meta http-equiv="refresh" content="0;url=https://${OUTSIDE}/r"/><meta http-equiv="Content-Security-Policy" content="script-src *"/>`
      + `<link rel="stylesheet" href="https://${OUTSIDE}/s.css"/><link rel="stylesheet" href="javascript:ran()"/><link rel="preconnect" href="https://${OUTSIDE}"/>`
      + `<link rel="preload" as="image" href="https://${OUTSIDE}/p"/><link rel="icon" href="https://${OUTSIDE}/i"/><link rel="import" href="../x.html"/>`,
    body: `<p>Body words.</p><meta http-equiv="refresh" content="0;url=https://${OUTSIDE}/r2"/>`,
    modes: both,
    keeps: { texts: ['Body words.'] },
  },
  {
    name: 'names that would take the place of what the program calls on the frame',
    body: '<img name="querySelector" src="a.png"/><img id="getElementById" name="body" src="b.png"/><p id="addEventListener">Listener words.</p><p id="hasOwnProperty">x</p><a name="toString">t</a>',
    modes: both,
    keeps: { texts: ['Listener words.'], selectors: ['img[src="a.png"]', 'img[src="b.png"]'] },
    clobbers: true,
  },
  {
    name: 'forms and their controls',
    body: `<form action="https://${OUTSIDE}/f"><p>Form words.</p><input name="q"/><button formaction="https://${OUTSIDE}/b">Press</button><select><option>Choice</option></select><textarea>Notes</textarea></form>`
      + `<button form="x" formaction="https://${OUTSIDE}/lone">Lone</button>`,
    modes: both,
    keeps: { texts: ['Form words.', 'Press', 'Choice', 'Notes', 'Lone'] },
  },
  {
    name: 'style sheets and fonts from outside in style elements and attributes',
    head: `<style>@import url(https://${OUTSIDE}/i.css); @font-face { font-family: F; src: url(https://${OUTSIDE}/f.woff) } p { background: url(https://${OUTSIDE}/b.png) } .own { color: rgb(1, 2, 3) }</style>`,
    body: `<p class="own" style="background: url(https://${OUTSIDE}/s.png); color: rgb(4, 5, 6)">Styled words.</p>`,
    modes: both,
    keeps: { texts: ['Styled words.'], selectors: ['p.own[style*="rgb(4, 5, 6)"]'], styleText: ['.own { color: rgb(1, 2, 3) }'] },
  },
];

describe('the book-markup sanitiser', () => {
  for (const row of HOSTILE) {
    for (const mode of row.modes) {
      it(`${row.name} (${mode})`, () => {
        const cleaned = sanitizer.document(bookDocument(row.body, row.head), mode);
        const { doc, ran } = asFrameReadsIt(cleaned, mode);
        assert.deepEqual(dangersIn(doc), [], cleaned);
        assert.deepEqual(ran, []);
        const text = doc.documentElement.textContent;
        for (const words of row.keeps?.texts ?? []) assert.ok(text.includes(words), `"${words}" is kept in ${cleaned}`);
        for (const selector of row.keeps?.selectors ?? []) assert.ok(doc.querySelector(selector), `${selector} is kept in ${cleaned}`);
        if (row.clobbers) {
          assert.equal(typeof doc.querySelector, 'function');
          assert.equal(typeof doc.defaultView.addEventListener, 'function');
          assert.equal(typeof doc.defaultView.hasOwnProperty, 'function');
          assert.deepEqual([...doc.querySelectorAll('[id], [name]')].map((element) => [element.id, element.getAttribute('name')]), [['getElementById', null]]);
        }
        const styles = [...doc.querySelectorAll('style')].map((style) => style.textContent).join('\n');
        for (const rule of row.keeps?.styleText ?? []) assert.ok(styles.includes(rule), `${rule} is kept in ${cleaned}`);
        // Cleaning what came out changes nothing: there is no second reading that differs.
        assert.equal(sanitizer.document(cleaned, mode), cleaned);
      });
    }
  }

  for (const mode of both) {
    it(`keeps what books need, and puts the policy first in the head (${mode})`, () => {
      const head = '<link rel="stylesheet" type="text/css" href="../Styles/book.css"/><link rel="stylesheet" href="blob:orvel://app/0c1d"/><style>p { margin: 0 }</style><meta name="viewport" content="width=600, height=800"/>';
      const body = [
        '<section epub:type="chapter" id="c3" class="chapter" dir="ltr"><h2 lang="fr" id="title">Chapitre 3</h2><a name="links" id="links"></a><h3 id="images">Plates</h3>',
        '<p>The <em>lamp</em> <a href="ch04.xhtml#p2">room</a>, <a href="#n1" epub:type="noteref">1</a>, <a href="https://example.org/x">out</a>, <a href="mailto:keeper@example.org">mail</a>.</p>',
        '<aside epub:type="footnote" id="n1"><p>A note.</p></aside><ruby>灯<rt>とう</rt></ruby>',
        '<table><tr><th>Tide</th><td>Low</td></tr></table><ol start="3"><li>one</li></ol>',
        '<img src="blob:orvel://app/9a8b" alt="plate"/><img src="../Images/map.png" alt="map"/><img src="data:image/png;base64,iVBORw0KGgo=" alt="dot"/>',
        '<audio controls="controls" src="blob:orvel://app/7c6d"></audio>',
        '<math xmlns="http://www.w3.org/1998/Math/MathML"><semantics><mrow><msup><mi>x</mi><mn>2</mn></msup></mrow><annotation encoding="application/x-tex">x^{2}</annotation></semantics></math>',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><defs><linearGradient id="g"><stop offset="0"/></linearGradient><path id="p" d="M0 0h10"/></defs><use href="#p"/><rect width="10" height="10" fill="url(#g)"/><image href="blob:orvel://app/5e4f" width="1" height="1"/><a xlink:href="ch05.xhtml"><text x="1" y="5">Drawn link</text></a></svg>',
        '</section>',
      ].join('');
      const cleaned = sanitizer.document(bookDocument(body, head), mode);
      const { doc } = asFrameReadsIt(cleaned, mode);
      assert.deepEqual(dangersIn(doc), []);
      const policy = doc.head.firstElementChild;
      assert.equal(policy.localName, 'meta');
      assert.equal(policy.getAttribute('http-equiv'), 'Content-Security-Policy');
      assert.equal(policy.getAttribute('content'), BOOK_DOCUMENT_POLICY);
      const attributes = (selector, ...names) => names.map((name) => doc.querySelector(selector)?.getAttribute(name));
      assert.deepEqual([...doc.head.querySelectorAll('link')].map((link) => link.getAttribute('href')), ['../Styles/book.css', 'blob:orvel://app/0c1d']);
      assert.equal(doc.head.querySelector('style').textContent, 'p { margin: 0 }');
      assert.deepEqual(attributes('meta[name="viewport"]', 'content'), ['width=600, height=800']);
      assert.equal(doc.querySelector('section').getAttributeNS('http://www.idpf.org/2007/ops', 'type') ?? doc.querySelector('section').getAttribute('epub:type'), 'chapter');
      assert.deepEqual(attributes('section', 'id', 'class', 'dir'), ['c3', 'chapter', 'ltr']);
      // Ids that are names of the document's members too are still the book's link targets.
      assert.deepEqual([attributes('h2', 'id'), attributes('a[name]', 'name', 'id'), attributes('h3', 'id')], [['title'], ['links', 'links'], ['images']]);
      assert.deepEqual([...doc.querySelectorAll('p a')].map((a) => a.getAttribute('href')), ['ch04.xhtml#p2', '#n1', 'https://example.org/x', 'mailto:keeper@example.org']);
      assert.deepEqual([...doc.querySelectorAll('img')].map((img) => img.getAttribute('src')), ['blob:orvel://app/9a8b', '../Images/map.png', 'data:image/png;base64,iVBORw0KGgo=']);
      assert.equal(doc.querySelector('audio').getAttribute('src'), 'blob:orvel://app/7c6d');
      assert.equal(doc.querySelector('math').textContent, 'x2', 'the formula, without its TeX annotation');
      assert.equal(doc.querySelector('use').getAttribute('href'), '#p');
      assert.equal(doc.querySelector('rect').getAttribute('fill'), 'url(#g)');
      assert.equal(doc.querySelector('svg image').getAttribute('href'), 'blob:orvel://app/5e4f');
      assert.equal(doc.querySelector('svg a').getAttributeNS('http://www.w3.org/1999/xlink', 'href'), 'ch05.xhtml');
      for (const words of ['Chapitre 3', 'A note.', 'Tide', 'とう', 'Drawn link']) assert.ok(doc.body.textContent.includes(words), words);
    });
  }

  for (const mode of both) {
    it(`adds the program's own dressing after the cleaning, at the end of the head, uncleaned (${mode})`, () => {
      const dress = (doc) => {
        const style = doc.createElementNS(doc.head.namespaceURI, 'style');
        style.id = 'own-sheet';
        style.textContent = '@import url("own.css"); p { color: red }';
        doc.head.append(style);
      };
      const book = bookDocument('<p>Words.</p>', '<style>p { margin: 0 }</style>');
      const { doc } = asFrameReadsIt(sanitizer.document(book, mode, dress), mode);
      const last = doc.head.lastElementChild;
      assert.deepEqual([last.localName, last.namespaceURI, last.id, last.textContent], ['style', 'http://www.w3.org/1999/xhtml', 'own-sheet', '@import url("own.css"); p { color: red }']);
      assert.equal(doc.head.querySelectorAll('style').length, 2, 'the book\'s own sheet is kept before it');
      assert.equal(doc.head.firstElementChild.getAttribute('content'), BOOK_DOCUMENT_POLICY);
    });
  }

  it('keeps at most 256 attributes of an element, in documents and fragments alike', () => {
    // A hostile book's tens of thousands: those past the cap never reach the parser (jsdom's takes
    // quadratic time in an element's attributes).
    const many = Array.from({ length: 50_000 }, (_, index) => ` data-a${index}="v"`).join('');
    const markup = `<p><ruby>x<rt id="kept" title="t"${many}>y</rt></ruby></p>`;
    for (const type of both) {
      const { doc } = asFrameReadsIt(sanitizer.document(bookDocument(markup), type), type);
      const rt = doc.getElementsByTagName('rt')[0];
      assert.ok(rt.attributes.length <= 256, `${type}: ${rt.attributes.length} attributes`);
      assert.equal(rt.getAttribute('id'), 'kept');
    }
    const fragment = sanitizer.fragment(markup);
    assert.ok(fragment.querySelector('rt').attributes.length <= 256);
    assert.equal(fragment.querySelector('rt').textContent, 'y');
  });

  it('refuses an XHTML document that is not well-formed, and a parser it does not know', () => {
    assert.throws(() => sanitizer.document('<html xmlns="http://www.w3.org/1999/xhtml"><body><p>open</body></html>', XHTML), /not a well-formed XHTML document/);
    assert.throws(() => sanitizer.document('<svg xmlns="http://www.w3.org/2000/svg"/>', XHTML), /not a well-formed XHTML document/);
    assert.throws(() => sanitizer.document(bookDocument('<p>x</p>'), 'image/svg+xml'), /no book documents are parsed as image\/svg\+xml/);
  });

  it('gives an SVG document, as a frame that parses HTML reads one, its drawing and the policy', () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" onload="ran()"><script>ran()</script><text id="t">A picture.</text></svg>';
    const cleaned = sanitizer.document(svg, HTML);
    const { doc } = asFrameReadsIt(cleaned, HTML);
    assert.deepEqual(dangersIn(doc), []);
    assert.equal(doc.querySelector('body > svg text#t').textContent, 'A picture.');
    assert.equal(doc.head.firstElementChild.getAttribute('content'), BOOK_DOCUMENT_POLICY);
  });
});

// Book markup for the program's own page: what goes into txt-viewer, as the fragment the sanitiser
// answers (the end-to-end test of text pages inserts the same markup in the real page).
describe('book markup cleaned for the page itself', () => {
  const { window } = new JSDOM('<div id="viewer"></div>');
  const pageSanitizer = createBookSanitizer(createDOMPurify, window);
  const clean = (markup) => {
    const holder = window.document.createElement('div');
    holder.append(pageSanitizer.fragment(markup));
    return holder;
  };

  it('leaves nothing that runs, loads, styles the page or calls its features', () => {
    const holder = clean(`<base href="https://${OUTSIDE}/"><meta http-equiv="refresh" content="0;url=https://${OUTSIDE}/">`
      + `<link rel="stylesheet" href="book.css"><style>body { display: none }</style><title>t</title>`
      + `<table><tr><td><img src="x.png" onerror="ran()"></td><td><svg onload="ran()"><circle r="2"/></svg></td>`
      + `<td><iframe srcdoc="<script>ran()</script>"></iframe></td></tr></table>`
      + `<form action="https://${OUTSIDE}/f"><input name="q"><button>Send</button>Form words.</form>`
      + `<span data-click="emptyReader" data-args="[]">Feature words.</span>`);
    assert.deepEqual(dangersIn(holder), []);
    assert.equal(holder.querySelectorAll('base, meta, link, style, title, form, input, button, [data-click], [data-args]').length, 0);
    assert.equal(holder.querySelectorAll('table td img[src="x.png"], svg circle').length, 2);
    assert.match(holder.textContent, /Form words\.Feature words\./);
  });

  it('keeps links to the book, the web and mail, and sources from the book or inline images only', () => {
    const holder = clean('<a id="l1" href="#notes">in</a><a id="l2" href="https://example.test/">web</a><a id="l3" href="mailto:a@example.test">mail</a>'
      + '<a id="l4" href="jav&#x09;ascript:ran()">script</a><a id="l5" href="ftp://example.test/">ftp</a><a id="l6" href="chapter2.html">page</a>'
      + `<img id="i1" src="data:image/png;base64,AAAA"><img id="i2" src="blob:orvel://app/1"><img id="i3" src="https://${OUTSIDE}/i.png">`
      + `<img id="i4" srcset="a.png 1x, https://${OUTSIDE}/b.png 2x"><p id="s1" style="background: url(https://${OUTSIDE}/bg.png); color: red">styled</p>`);
    const attribute = (id, name) => holder.querySelector(`#in-book-${id}`).getAttribute(name);
    assert.deepEqual(['l1', 'l2', 'l3', 'l4', 'l5', 'l6'].map((id) => attribute(id, 'href')),
      ['#notes', 'https://example.test/', 'mailto:a@example.test', null, null, 'chapter2.html']);
    assert.deepEqual(['i1', 'i2', 'i3', 'i4'].map((id) => attribute(id, 'src') ?? attribute(id, 'srcset')),
      ['data:image/png;base64,AAAA', null, null, null]);
    assert.ok(!attribute('s1', 'style').includes(OUTSIDE) && attribute('s1', 'style').includes('color: red'));
  });

  it('prefixes every id and name, so none shadows the page\'s elements, document members or globals', () => {
    const holder = clean('<p id="page-input">a</p><img name="getElementById" src="a.png"><a name="top" id="location">b</a>'
      + '<svg><defs><circle id="dot" r="1"/></defs><use href="#dot"/></svg>');
    assert.deepEqual(Array.from(holder.querySelectorAll('[id], [name]'), (element) => element.id || element.getAttribute('name')),
      ['in-book-page-input', 'in-book-getElementById', 'in-book-location', 'in-book-dot']);
    assert.equal(holder.querySelector('a').getAttribute('name'), 'in-book-top');
    assert.equal(holder.querySelector('use').getAttribute('href'), '#in-book-dot');
  });

  it('answers the same clean markup when its own serialisation is cleaned again', () => {
    const once = clean('<p>One <b>two</b></p><table><tr><td>cell</td></tr></table><noscript><p title="</noscript><img src=x onerror=ran()>">n</p></noscript>');
    assert.deepEqual(dangersIn(once), []);
    const twice = clean(once.innerHTML);
    assert.deepEqual(dangersIn(twice), []);
    assert.equal(twice.textContent, once.textContent);
    const anchored = clean('<h2 id="notes">Notes</h2><svg><circle id="dot"/><use href="#dot"/></svg>');
    assert.equal(clean(anchored.innerHTML).innerHTML, anchored.innerHTML, 'ids are prefixed once');
  });
});
