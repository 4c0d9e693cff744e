import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cleanBookCss } from '../../lib/reader/book-css.js';
import { isStyleAddress } from '../../lib/reader/book-addresses.js';

const clean = (css) => cleanBookCss(css, isStyleAddress);

describe('a book\'s CSS cleaned of outside addresses', () => {
  it('drops imports from outside and empties outside url() values, however they are spelled', () => {
    const cases = [
      ['@import url("https://outside.test/a.css"); p { color: red }', '  p { color: red }'],
      ['@import "https://outside.test/a.css" screen;p{}', ' p{}'],
      ['@IMPORT url(https://outside.test/a.css);p{}', ' p{}'],
      ['@\\69mport url(https://outside.test/a.css);p{}', ' p{}'],
      ['@import url(//outside.test/a.css);p{}', ' p{}'],
      ['@import url(data:text/css,p{});p{}', ' p{}'],
      ['@import url(https://outside.test/a.css)', ' '],
      ['p { background: url(https://outside.test/b.png) }', 'p { background: url("") }'],
      ['p { background: URL( \'https://outside.test/b.png\' ) }', 'p { background: URL( "" ) }'],
      ['p { background: u\\72l(https://outside.test/b.png) }', 'p { background: url("") }'],
      ['p { background: url(\\68ttps://outside.test/b.png) }', 'p { background: url("") }'],
      ['p { background: url(https://outside.test/a(b) }', 'p { background: url("") }'],
      ['p { background-image: image-set("https://outside.test/1.png" 1x, "own.png" 2x) }', 'p { background-image: image-set("" 1x, "own.png" 2x) }'],
      ['p { background: -webkit-image-set(url(https://outside.test/1.png) 1x) }', 'p { background: -webkit-image-set(url("") 1x) }'],
      ['@font-face { src: url(https://outside.test/f.woff) format("woff"), local("Lora") }', '@font-face { src: url("") format("woff"), local("Lora") }'],
      ['p { background: url(data:text/html,x) }', 'p { background: url("") }'],
      ['p { cursor: url(javascript:x), auto }', 'p { cursor: url(""), auto }'],
    ];
    for (const [css, expected] of cases) assert.equal(clean(css), expected, css);
  });

  it('keeps the book\'s own addresses, namespaces, strings that are only text, and the rest as written', () => {
    const kept = [
      '@import url(../Styles/base.css); @import "blob:orvel://app/6b1c";',
      '@namespace url(http://www.w3.org/1999/xhtml); @namespace epub "http://www.idpf.org/2007/ops";',
      '@font-face { font-family: "Own"; src: url(../Fonts/own.woff2) format("woff2"), url(data:font/woff2;base64,d09GMg==), url(data:application/x-font-woff;base64,AA) }',
      'p { background: url(blob:orvel://app/5) } q { background: url("data:image/png;base64,iVBOR") } r { fill: url(#gradient) }',
      'a::after { content: "https://example.org/ is only words" } /* url(https://outside.test/) in a comment */',
      '@media (width < 600px) { p { margin: 0 } }',
    ];
    for (const css of kept) assert.equal(clean(css), css);
  });

  it('never leaves a closing style tag that a book hid in a string or comment', () => {
    assert.equal(
      clean('a::after { content: "</style><img src=x onerror=alert(1)>" } /* </STYLE> */'),
      'a::after { content: "<\\/style><img src=x onerror=alert(1)>" } /* <\\/STYLE> */',
    );
    // A refused import between "<" and "/style>" must not join them.
    assert.doesNotMatch(clean('<@import url(https://outside.test/x);/style>'), /<\/style/i);
  });
});
