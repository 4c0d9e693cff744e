import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { cleanChapterTitle } from '../../lib/library/file-names.js';
import {
  EPUB_THEMES, buildEpubCSS, epubThemeColors, gatherChapters, readiumCssUrls, spineIndexForHref, svgAsXhtmlDocument, tocLabelMap,
} from '../../lib/reader/epub-book.js';

const PAGE = 'orvel://app/index.html';

describe('the reader style sheet of EPUB documents', () => {
  const css = buildEpubCSS(EPUB_THEMES.sepia, { fontFamily: 'IBM Plex Sans', fontSize: 19, lineHeight: 1.8, maxWidth: 720 });
  const declarations = css.match(/[^{};]+:[^{};]+;/g);

  it('marks every declaration important, so that the book\'s own styles lose', () => {
    assert.ok(declarations.length > 30);
    assert.deepEqual(declarations.filter((d) => !d.endsWith(' !important;')), []);
  });

  it('carries the theme\'s colours, the typography and one column', () => {
    for (const part of [
      'color: #2a2018 !important', 'background-color: #f5edd8 !important', 'color: #3d3020 !important',
      'font-family: "IBM Plex Sans", Georgia, "Times New Roman", serif !important', 'font-size: 19px !important',
      'line-height: 1.8 !important', 'max-width: 720px !important', 'column-count: 1 !important', '--RS__defaultLineLength: 720px !important',
    ]) assert.ok(css.includes(part), part);
    assert.match(buildEpubCSS(EPUB_THEMES.light, { fontFamily: 'monospace', fontSize: 17, lineHeight: 1.7, maxWidth: 680 }), /font-family: monospace, Georgia/);
  });

  it('takes the light colours for a theme it does not know', () => {
    for (const [attribute, theme] of [['', 'light'], ['light', 'light'], ['dark', 'dark'], ['sepia', 'sepia'], ['neon', 'light'], ['__proto__', 'light']]) {
      assert.equal(epubThemeColors(attribute), EPUB_THEMES[theme], attribute);
    }
  });
});

describe('where the reading-system style sheets come from', () => {
  const files = ['ReadiumCSS-before.css', 'ReadiumCSS-default.css', 'ReadiumCSS-after.css'];

  it('links the built-in copies unless the setting names a folder of the program', () => {
    const cases = [
      ['no setting', null, 'orvel://app/assets/readium-css/'],
      ['a folder of the program', '/assets/other-css/', 'orvel://app/assets/other-css/'],
      ['the program\'s own absolute address', 'orvel://app/assets/other-css', 'orvel://app/assets/other-css/'],
      ['an https address', 'https://cdn.example.org/readium-css/2.0.1/css', 'orvel://app/assets/readium-css/'],
      ['plain http', 'http://cdn.example.org/css/', 'orvel://app/assets/readium-css/'],
      ['a scheme-relative address', '//cdn.example.org/css/', 'orvel://app/assets/readium-css/'],
      ['another host of the program\'s scheme', 'orvel://elsewhere/css/', 'orvel://app/assets/readium-css/'],
      ['a blob address', 'blob:orvel://app/1f2e', 'orvel://app/assets/readium-css/'],
      ['a script address', 'javascript:alert(1)//', 'orvel://app/assets/readium-css/'],
      ['not an address', 'https://', 'orvel://app/assets/readium-css/'],
    ];
    for (const [name, stored, base] of cases) {
      assert.deepEqual(readiumCssUrls(stored, PAGE), [
        { role: 'before', href: base + files[0] },
        { role: 'default', href: base + files[1] },
        { role: 'after', href: base + files[2] },
      ], name);
    }
  });
});

describe('the spine item of a location', () => {
  const spine = ['Text/title.xhtml', 'Text/ch01.xhtml', 'Text/ch02.xhtml', 'Text/ch03.xhtml'];

  it('matches the address without fragments, else one ending with the other at a folder boundary', () => {
    const cases = [
      ['the same address', 'Text/ch02.xhtml', 2],
      ['a fragment', 'Text/ch01.xhtml#p4', 1],
      ['the location names the file only', 'ch03.xhtml#p12', 3],
      ['the location has a longer path', 'OEBPS/Text/ch01.xhtml', 1],
      ['no such item', 'Text/ch09.xhtml', -1],
      ['no address', '', -1],
    ];
    for (const [name, href, expected] of cases) assert.equal(spineIndexForHref(spine, href), expected, name);
  });

  it('never takes one section for another whose name ends the same', () => {
    const numbered = ['1.xhtml', '11.xhtml', 'notes.xhtml', 'endnotes.xhtml', 'Text/ch1.xhtml'];
    const cases = [
      ['11.xhtml', 1], ['11.xhtml#p2', 1], ['Text/11.xhtml', 1], ['1.xhtml', 0], ['OEBPS/1.xhtml', 0],
      ['endnotes.xhtml', 3], ['Text/endnotes.xhtml', 3], ['notes.xhtml', 2], ['ch1.xhtml', 4], ['Text/ach1.xhtml', -1], ['h1.xhtml', -1],
    ];
    for (const [href, expected] of cases) assert.equal(spineIndexForHref(numbered, href), expected, href);
  });
});

describe('contents labels and chapters', () => {
  const toc = [
    { href: '/Text/p1.xhtml', label: ' Part One ', subitems: [{ href: 'Text/ch01.xhtml#top', label: 'Chapter 1', subitems: [] }] },
    { href: 'Text/ch02.xhtml', title: 'Chapter 2', children: [{ href: 'Text/ch02.xhtml#later', label: 'Later label' }] },
    { href: 'Text/ch03.xhtml', label: '   ' },
  ];

  it('labels each address by its first contents entry, without fragment or leading slash', () => {
    assert.deepEqual(tocLabelMap(toc), { 'Text/p1.xhtml': 'Part One', 'Text/ch01.xhtml': 'Chapter 1', 'Text/ch02.xhtml': 'Chapter 2' });
  });

  it('gives text from 81 characters on, a chapter from 101, titled by label, file name, item name or number', () => {
    const text = (length) => `${'word '.repeat(Math.ceil(length / 5))}`.slice(0, length).trimEnd().padEnd(length, 'x');
    const sections = [
      { text: text(80), href: 'Text/title.xhtml', idref: 'title', linked: true },
      { text: text(95), href: 'Text/colophon.xhtml', idref: 'colophon', linked: true },
      { text: `  ${text(150)}\n\n  `, href: 'Text/ch01.xhtml', idref: 'c1', linked: true },
      { text: text(150), href: 'Text/chapter_07.xhtml', idref: '', linked: true },
      { text: text(150), href: 'OEBPS/Text/ch02.xhtml', idref: 'second-part', linked: false },
    ];
    const labels = tocLabelMap(toc);
    const { fullText, chapters } = gatherChapters(sections, labels, cleanChapterTitle);
    assert.equal(fullText, [text(95), text(150), text(150), text(150)].join('\n\n'));
    assert.deepEqual(chapters.map(({ title, href }) => ({ title, href })), [
      { title: 'Chapter 1', href: 'Text/ch01.xhtml' },
      { title: 'Chapter', href: 'Text/chapter_07.xhtml' },
      { title: 'Second Part', href: undefined },
    ]);
  });

  it('tells where each spine item\'s text lies in the book text, named by its label or number', () => {
    const sections = [
      { text: 'x'.repeat(60), href: 'Text/title.xhtml', index: 0 },
      { text: ` ${'a'.repeat(90)} `, href: 'Text/p1.xhtml', index: 1 },
      { text: 'b'.repeat(120), href: 'Text/aside.xhtml', index: 2 },
    ];
    const { fullText, sections: places } = gatherChapters(sections, tocLabelMap(toc), cleanChapterTitle);
    assert.deepEqual(places.map(({ start, end, index, label }) => ({ start, end, index, label })), [
      { start: 0, end: 90, index: 1, label: 'Part One' },
      { start: 92, end: 212, index: 2, label: 'Chapter 2' },
    ]);
    assert.equal(fullText.slice(92, 212), 'b'.repeat(120));
  });
});

describe('an SVG document of the spine', () => {
  const { window } = new JSDOM('');
  const page = { DOMParser: window.DOMParser, implementation: window.document.implementation };

  it('becomes an XHTML document whose body holds the drawing, titled by the drawing\'s title', () => {
    const svg = '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10"><title>Corran Rock</title><text id="t">A picture.</text><image xlink:href="plate.png"/></svg>';
    const doc = svgAsXhtmlDocument(svg, page);
    const root = doc.documentElement;
    assert.equal(root.namespaceURI, 'http://www.w3.org/1999/xhtml');
    assert.deepEqual([...root.children].map((child) => child.localName), ['head', 'body']);
    assert.equal(root.firstElementChild.textContent, 'Corran Rock');
    const drawing = root.lastElementChild.firstElementChild;
    assert.equal(drawing.namespaceURI, 'http://www.w3.org/2000/svg');
    assert.equal(drawing.getAttribute('viewBox'), '0 0 10 10');
    assert.equal(drawing.querySelector('image').getAttributeNS('http://www.w3.org/1999/xlink', 'href'), 'plate.png');
    assert.equal(new window.XMLSerializer().serializeToString(doc).includes('A picture.'), true);
  });

  it('refuses what is not a well-formed SVG document', () => {
    for (const text of ['<svg xmlns="http://www.w3.org/2000/svg"><text>open</svg>', '<html xmlns="http://www.w3.org/1999/xhtml"/>', '']) {
      assert.throws(() => svgAsXhtmlDocument(text, page), /not well-formed/, text);
    }
  });
});
