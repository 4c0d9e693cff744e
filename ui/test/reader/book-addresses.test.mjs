import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { bookLinkTarget, isLinkAddress, isLoadAddress, srcsetAddresses } from '../../lib/reader/book-addresses.js';

describe('addresses inside a book', () => {
  it('lets links lead into the book, to the web and to mail, and nowhere else', () => {
    const cases = [
      ['ch02.xhtml#p3', true], ['#note-1', true], ['../Text/ch02.xhtml', true], ['', true],
      ['https://example.org/', true], ['HTTP://example.org/', true], ['mailto:keeper@example.org', true],
      ['javascript:x()', false], ['jav\tascript:x()', false], [' \njavascript:x()', false], ['JaVaScRiPt:x()', false],
      ['java\u0000script:x()', false], ['vbscript:x', false], ['data:text/html,x', false], ['data:image/png;base64,AA', false],
      ['file:///etc/passwd', false], ['orvel://app/index.html', false], ['blob:orvel://app/1', false], ['tel:123', false],
      ['//outside.test/x', false], ['/\\outside.test/x', false],
    ];
    for (const [address, expected] of cases) assert.equal(isLinkAddress(address), expected, JSON.stringify(address));
  });

  it('lets documents load only the book\'s own resources, and inline images and fonts where they belong', () => {
    const cases = [
      ['../Images/plate.png', {}, true], ['blob:orvel://app/1f2e', {}, true], [' BLOB:orvel://app/1f2e', {}, true],
      ['https://outside.test/x.png', { image: true }, false], ['//outside.test/x.png', { image: true }, false],
      ['data:image/png;base64,AA', { image: true }, true], ['data:image/png;base64,AA', {}, false],
      ['data:font/woff2;base64,AA', { font: true }, true], ['data:application/font-woff;base64,AA', { font: true }, true],
      ['data:font/woff2;base64,AA', { image: true }, false], ['data:text/html,x', { image: true, font: true }, false],
      ['javascript:x()', { image: true }, false], ['orvel://app/app.js', {}, false],
    ];
    for (const [address, kinds, expected] of cases) assert.equal(isLoadAddress(address, kinds), expected, `${address} ${JSON.stringify(kinds)}`);
  });

  it('reads the addresses of a srcset as the page does', () => {
    const cases = [
      ['a.png 1x, b.png 2x', ['a.png', 'b.png']],
      ['a.png, b.png 2x', ['a.png', 'b.png']],
      // A comma inside an address is part of it; only trailing commas end a candidate.
      ['a.png,b.png 2x', ['a.png,b.png']],
      ['a.png,, b.png', ['a.png', 'b.png']],
      ['data:image/png;base64,AA,BB 2x', ['data:image/png;base64,AA,BB']],
      [' a.png 100w (x, y), https://outside.test/b.png 2x', ['a.png', 'https://outside.test/b.png']],
      ['', []],
    ];
    for (const [srcset, expected] of cases) assert.deepEqual(srcsetAddresses(srcset), expected, srcset);
  });

  it('finds where a link of a book document leads', () => {
    const section = '/OEBPS/Text/ch01.xhtml';
    const cases = [
      ['ch02.xhtml', { inBook: '/OEBPS/Text/ch02.xhtml' }],
      ['../Text/ch02.xhtml#p3', { inBook: '/OEBPS/Text/ch02.xhtml#p3' }],
      ['#note-1', { inBook: '/OEBPS/Text/ch01.xhtml#note-1' }],
      ['chapter%20two.xhtml', { inBook: '/OEBPS/Text/chapter two.xhtml' }],
      ['https://example.org/a?b=1', { outside: 'https://example.org/a?b=1' }],
      [' mailto:keeper@example.org ', { outside: 'mailto:keeper@example.org' }],
      ['javascript:x()', null], ['data:text/html,x', null], ['file:///etc/passwd', null], ['orvel://app/index.html', null],
      ['//outside.test/x', null], ['/\\outside.test/x', null], ['http://', null], [null, null],
    ];
    for (const [href, expected] of cases) assert.deepEqual(bookLinkTarget(href, section), expected, String(href));
  });
});
