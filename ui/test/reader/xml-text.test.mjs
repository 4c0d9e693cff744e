// The XML of books: decoded as the file says it is encoded, and refused when it defines entities.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { XML_TEXTS, XmlRefusal, decodeXml, definesXmlEntities, refuseXmlEntities, xmlEncoding } from '../../lib/reader/xml-text.js';

const latin1 = (text) => Uint8Array.from(text, (char) => char.charCodeAt(0));
const utf16le = (text) => new Uint8Array(Uint16Array.from(text, (char) => char.charCodeAt(0)).buffer);
const swapped = (bytes) => bytes.map((_, index) => bytes[index ^ 1]);

describe('the encoding of XML bytes', () => {
  it('follows the byte-order mark, the 16-bit "<?", the declaration, else UTF-8', () => {
    const cases = [
      ['a UTF-8 mark', Uint8Array.from([0xef, 0xbb, 0xbf, ...latin1('<a/>')]), 'utf-8'],
      ['a UTF-16LE mark', utf16le('\ufeff<a/>'), 'utf-16le'],
      ['a UTF-16BE mark', swapped(utf16le('\ufeff<a/>')), 'utf-16be'],
      ['little-endian "<?" without a mark', utf16le('<?xml version="1.0" encoding="UTF-16"?><a/>'), 'utf-16le'],
      ['big-endian "<?" without a mark', swapped(utf16le('<?xml version="1.0"?><a/>')), 'utf-16be'],
      ['windows-1251 declared', latin1('<?xml version="1.0" encoding="windows-1251"?><a/>'), 'windows-1251'],
      ['another label of it, in capitals and single quotes', latin1("<?xml version='1.0' encoding='CP1251'?><a/>"), 'windows-1251'],
      ['koi8-r declared', latin1('<?xml version="1.0" encoding="koi8-r"?><a/>'), 'koi8-r'],
      ['latin1, which the Encoding Standard reads as windows-1252', latin1('<?xml version="1.0" encoding="ISO-8859-1"?><a/>'), 'windows-1252'],
      ['UTF-16 declared in 8-bit bytes', latin1('<?xml version="1.0" encoding="UTF-16"?><a/>'), 'utf-8'],
      ['no encoding declared', latin1('<?xml version="1.0"?><a/>'), 'utf-8'],
      ['no declaration', latin1('<a encoding="koi8-r"/>'), 'utf-8'],
    ];
    for (const [what, bytes, expected] of cases) assert.equal(xmlEncoding(bytes), expected, what);
  });

  it('decodes the text, without the mark and without the encoding the parser would apply again', () => {
    const cyrillic = Uint8Array.from([...latin1('<?xml version="1.0" encoding="windows-1251" standalone="yes"?><p>'), 0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, ...latin1('</p>')]);
    assert.equal(decodeXml(cyrillic), '<?xml version="1.0" standalone="yes"?><p>Привет</p>');
    assert.equal(decodeXml(utf16le('\ufeff<?xml version="1.0" encoding="UTF-16"?><p>Ёж</p>').buffer), '<?xml version="1.0"?><p>Ёж</p>');
    assert.equal(decodeXml(Uint8Array.from([0xef, 0xbb, 0xbf, 0x3c, 0x61, 0x2f, 0x3e])), '<a/>');
  });

  it('refuses an encoding the Encoding Standard does not name', () => {
    assert.throws(() => decodeXml(latin1('<?xml version="1.0" encoding="klingon-1"?><a/>')),
      (failure) => failure instanceof XmlRefusal && failure.message === XML_TEXTS.unknownEncoding('klingon-1'));
  });
});

describe('entity definitions', () => {
  it('are found in a document type declaration, and nothing else is taken for one', () => {
    const cases = [
      ['nested definitions', '<?xml version="1.0"?><!DOCTYPE b [<!ENTITY a "x"><!ENTITY b "&a;&a;">]><b>&b;</b>', true],
      ['a parameter entity', '<!DOCTYPE b [<!ENTITY % p "x">]><b/>', true],
      ['an external entity', '<!DOCTYPE b [<!ENTITY e SYSTEM "file:///etc/passwd">]><b>&e;</b>', true],
      ['an XHTML document type', '<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd"><html/>', false],
      ['the predefined entities', '<p>&amp; &lt; &#x41;</p>', false],
      ['the words as escaped text', '<p>&lt;!DOCTYPE x [&lt;!ENTITY y "z"&gt;]&gt;</p>', false],
    ];
    for (const [what, text, expected] of cases) {
      assert.equal(definesXmlEntities(text), expected, what);
      if (expected) assert.throws(() => refuseXmlEntities(text), { message: XML_TEXTS.entities }, what);
      else assert.equal(refuseXmlEntities(text), text, what);
    }
  });
});
