// What the reader reads from an EPUB's package and container itself: where an address leads in the
// container, the fallback chains, the EPUB prefixed properties in their standard forms, and the
// undoing of font obfuscation, on books made by the project's EPUB writer.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { webcrypto } from 'node:crypto';
import { JSDOM } from 'jsdom';
import JSZip from 'jszip';
import {
  ADOBE_OBFUSCATION, IDPF_OBFUSCATION, containerPath, deobfuscate, fallbackItem, imageSubstitutes, isShownSpineItem,
  obfuscationKey, readEncryption, readPackage, spineSubstitutes, wordlessEntryLabels,
} from '../../lib/reader/epub-package.js';
import { cleanBookCss, withStandardProperties } from '../../lib/reader/book-css.js';
import { isStyleAddress } from '../../lib/reader/book-addresses.js';
import { AUTHOR, FONT_FILE, IDENTIFIER, IMAGE_ALT, RTL_TITLE, makeMadeEpub, makeRightToLeftEpub } from '../../../tests/fixtures/epub-package-books.mjs';

const { DOMParser } = new JSDOM('').window;
const xml = (text) => new DOMParser().parseFromString(text, 'application/xml');
const sha1 = (bytes) => webcrypto.subtle.digest('SHA-1', bytes);

async function bookParts(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  const text = async (path) => (zip.file(path) ? zip.file(path).async('string') : '<none/>');
  return {
    zip,
    pkg: readPackage(xml(await text('OEBPS/content.opf')), 'OEBPS/content.opf'),
    encryption: readEncryption(xml(await text('META-INF/encryption.xml'))),
    nav: xml(await text('OEBPS/nav.xhtml')),
  };
}

describe('where an address inside the book leads in the container', () => {
  const from = 'OEBPS/Text/ch01.xhtml';
  const cases = [
    ['relative to the document', '../Images/a.png', { path: 'OEBPS/Images/a.png', fragment: '' }],
    ['from the container root', '/media/imgs/monastery.jpg', { path: 'media/imgs/monastery.jpg', fragment: '' }],
    ['climbing above the root stops there', '../../../img.png', { path: 'img.png', fragment: '' }],
    ['percent-escapes read once', 'plate%20one.png#x', { path: 'OEBPS/Text/plate one.png', fragment: '#x' }],
    ['an escaped escape stays one', 'a%2520b.png', { path: 'OEBPS/Text/a%20b.png', fragment: '' }],
    ['a fragment alone is the document', '#p3', { path: from, fragment: '#p3' }],
    ['a query is no part of the path', 'b.png?v=2', { path: 'OEBPS/Text/b.png', fragment: '' }],
    ['an address with a scheme is not in the container', 'https://example.org/a.png', null],
    ['nor one with a host of its own', '//example.org/a.png', null],
    ['nor a blob: address', 'blob:orvel://app/1234', null],
  ];
  for (const [name, reference, expected] of cases) {
    it(name, () => assert.deepEqual(containerPath(reference, from), expected));
  }
});

describe('manifest fallback chains', async () => {
  const { pkg } = await bookParts(await makeMadeEpub());
  it('give each spine item the reader cannot show its substitute, or none', () => {
    const substitutes = Object.fromEntries([...spineSubstitutes(pkg)].map(([index, item]) => [index, item?.id ?? null]));
    // 1: a made-up format; 2: JSON with no fallback; 3: a scripted document.
    assert.deepEqual(substitutes, { 1: 'made-up-fallback', 2: null, 3: 'scriptless' });
  });
  it('give a foreign image the core image its chain ends in', () => {
    assert.deepEqual([...imageSubstitutes(pkg)], [['OEBPS/Images/plate.psd', 'OEBPS/Images/plate-fallback.png']]);
  });
  const items = new Map([
    ['a', { id: 'a', type: 'application/x-a', properties: [], fallback: 'b' }],
    ['b', { id: 'b', type: 'application/x-b', properties: [], fallback: 'a' }],
    ['c', { id: 'c', type: 'application/x-c', properties: [], fallback: 'missing' }],
    ['d', { id: 'd', type: 'application/x-d', properties: [], fallback: 'e' }],
    ['e', { id: 'e', type: 'application/x-e', properties: [], fallback: 'f' }],
    ['f', { id: 'f', type: 'application/xhtml+xml', properties: [], fallback: '' }],
  ]);
  const cases = [['a chain that comes back on itself ends', 'a', null], ['one that names a missing item ends', 'c', null], ['a long chain is followed to its end', 'd', 'f']];
  for (const [name, id, expected] of cases) {
    it(name, () => assert.equal(fallbackItem(items, id, isShownSpineItem)?.id ?? null, expected));
  }
});

describe('the package\'s metadata', async () => {
  const made = (await bookParts(await makeMadeEpub())).pkg;
  const rtl = (await bookParts(await makeRightToLeftEpub())).pkg;
  it('names the first creator, its white space collapsed, as the author', () => assert.deepEqual(made.creator, { text: AUTHOR.replace(/\s+/g, ' '), dir: 'auto' }));
  it('takes a right-to-left language as a right-to-left page progression', () => {
    assert.deepEqual([made.rightToLeft, rtl.rightToLeft, rtl.title.text], [false, true, RTL_TITLE]);
  });
  it('names a contents entry that is only an image by its alt text', async () => {
    const { nav } = await bookParts(await makeMadeEpub());
    assert.deepEqual([...wordlessEntryLabels(nav)], [['Text/made-up-fallback.xhtml', IMAGE_ALT]]);
  });
});

describe('EPUB prefixed properties in their standard forms', () => {
  const cases = [
    ['a property', 'p { -epub-text-align-last: center; }', 'p { text-align-last: center; }'],
    ['in a style attribute', '-epub-writing-mode: vertical-rl; color: red', 'writing-mode: vertical-rl; color: red'],
    ['a value that changed its name', 'span { -epub-text-combine: horizontal }', 'span { text-combine-upright: all }'],
    ['the full-width value', 'em { text-transform: -epub-fullwidth !important }', 'em { text-transform: full-width !important }'],
    ['emphasis and its position', 'b{-epub-text-emphasis-position:over right;-epub-text-emphasis-style:filled}', 'b{text-emphasis-position:over right;text-emphasis-style:filled}'],
    ['orientation values', 'p { -epub-text-orientation: vertical-right }', 'p { text-orientation: mixed }'],
    ['a standard property stays', 'p { hyphens: auto; -webkit-hyphens: auto }', 'p { hyphens: auto; -webkit-hyphens: auto }'],
    ['a value elsewhere than a property keeps its word', 'p { font-family: horizontal }', 'p { font-family: horizontal }'],
    ['a selector is no property', '.x:-epub-foo { color: red }', '.x:-epub-foo { color: red }'],
    ['comments and strings stay', '/* -epub-hyphens: x */ p { content: "-epub-hyphens: auto" }', '/* -epub-hyphens: x */ p { content: "-epub-hyphens: auto" }'],
  ];
  for (const [name, css, expected] of cases) {
    it(name, () => assert.equal(withStandardProperties(css), expected));
  }
  it('come with the style cleaning, which gives the book\'s resources their addresses', () => {
    const css = 'p { -epub-hyphens: auto; background: url(../i.png) } q { background: url("https://outside.test/x.png") }';
    const rewrite = (address) => (address === '../i.png' ? 'blob:orvel://app/1' : null);
    assert.equal(cleanBookCss(css, isStyleAddress, rewrite), 'p { hyphens: auto; background: url("blob:orvel://app/1") } q { background: url("") }');
  });
});

describe('font de-obfuscation', async () => {
  const { zip, pkg, encryption } = await bookParts(await makeMadeEpub());
  const font = readFileSync(FONT_FILE);
  it('reads the fonts encryption.xml lists', () => assert.deepEqual(encryption, [{ path: 'OEBPS/Fonts/mono.ttf', algorithm: IDPF_OBFUSCATION }]));
  it('undoes the IDPF algorithm with the key of the unique identifier', async () => {
    const stored = await zip.file('OEBPS/Fonts/mono.ttf').async('uint8array');
    assert.notDeepEqual(stored.subarray(0, 16), font.subarray(0, 16));
    const key = await obfuscationKey(IDPF_OBFUSCATION, pkg, sha1);
    assert.deepEqual(Buffer.from(deobfuscate(stored, IDPF_OBFUSCATION, key)), font);
  });
  const cases = [
    ['Adobe\'s key is the book\'s UUID', ADOBE_OBFUSCATION, { uniqueIdentifier: IDENTIFIER, identifiers: [] }, 16, 1024],
    ['from the first identifier that is one', ADOBE_OBFUSCATION, { uniqueIdentifier: 'isbn:123', identifiers: ['isbn:123', IDENTIFIER] }, 16, 1024],
    ['IDPF\'s ignores white space in the identifier', IDPF_OBFUSCATION, { uniqueIdentifier: ` ${IDENTIFIER}\n`, identifiers: [] }, 20, 1040],
  ];
  for (const [name, algorithm, identifiers, keyLength, mangled] of cases) {
    it(name, async () => {
      const key = await obfuscationKey(algorithm, identifiers, sha1);
      assert.equal(key.length, keyLength);
      const undone = deobfuscate(deobfuscate(font, algorithm, key), algorithm, key);
      assert.deepEqual(Buffer.from(undone), font);
      const once = deobfuscate(font, algorithm, key);
      assert.deepEqual(Buffer.from(once.subarray(mangled)), font.subarray(mangled));
      assert.notDeepEqual(Buffer.from(once.subarray(mangled - 20, mangled)), font.subarray(mangled - 20, mangled));
    });
  }
  it('has no Adobe key for a book without a UUID', async () => {
    assert.equal(await obfuscationKey(ADOBE_OBFUSCATION, { uniqueIdentifier: 'isbn:1', identifiers: ['isbn:1'] }, sha1), null);
  });
});
