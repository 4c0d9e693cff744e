import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { EPUB_FIXTURES } from '../../../tests/fixtures/epub.mjs';
import { encodePng } from '../../../tests/fixtures/png.mjs';
import { openCappedZip } from '../../lib/archive/capped-zip.js';
import { findEpubCover, imageTypeOf } from '../../lib/library/epub-cover.js';

const png = (width = 2, height = 2) => encodePng(width, height, () => [10, 20, 30]);
const JPEG = Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0]);

function container(opfPath) {
  return `<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="${opfPath}" media-type="application/oebps-package+xml"/></rootfiles></container>`;
}

function opf({ metadata = '', manifest }) {
  return `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0"><metadata>${metadata}</metadata><manifest>${manifest}</manifest><spine/></package>`;
}

// entries: { path: text or bytes }.
async function archive(entries) {
  const zip = new JSZip();
  for (const [path, data] of Object.entries(entries)) zip.file(path, data);
  return openCappedZip(await zip.generateAsync({ type: 'uint8array' }));
}

async function coverOf(zip) {
  const found = await findEpubCover(zip);
  return found && { name: found.name, type: found.type };
}

describe('findEpubCover in the test books', () => {
  const cases = [
    ['epub3.epub', 'the item whose id begins with "cover"', 'OEBPS/Images/cover.png'],
    ['epub2.epub', 'the item that <meta name="cover"> names, not the larger illustration', 'OPS/images/front.png'],
    ['non-image-cover.epub', 'the plate, passing over the XHTML page that <meta name="cover"> names', 'OEBPS/images/plate.png'],
  ];
  for (const [book, what, expected] of cases) {
    it(`takes ${what} (${book})`, async () => {
      const zip = await openCappedZip(await EPUB_FIXTURES[book]());
      assert.deepEqual(await coverOf(zip), { name: expected, type: 'image/png' });
    });
  }
});

describe('findEpubCover\u2019s fall-backs', () => {
  it('falls back to the first image item when the cover item names a missing entry', async () => {
    const zip = await archive({
      'META-INF/container.xml': container('OPS/book.opf'),
      'OPS/book.opf': opf({
        metadata: '<meta content="cover-img" name="cover"/>',
        manifest: '<item id="cover-img" href="gone.jpg" media-type="image/jpeg"/><item href="Text/a.xhtml" id="a" media-type="application/xhtml+xml"/><item media-type="image/jpeg" href="pics/first.jpg" id="p1"/><item id="p2" href="pics/second.png" media-type="image/png"/>',
      }),
      'OPS/pics/first.jpg': JPEG,
      'OPS/pics/second.png': png(),
    });
    assert.deepEqual(await coverOf(zip), { name: 'OPS/pics/first.jpg', type: 'image/jpeg' });
  });

  it('resolves an item address that climbs out of the package folder', async () => {
    const zip = await archive({
      'META-INF/container.xml': container('OEBPS/content/book.opf'),
      'OEBPS/content/book.opf': opf({ manifest: '<item id="cover" href="../img/c.png" media-type="image/png"/>' }),
      'OEBPS/img/c.png': png(),
    });
    assert.deepEqual(await coverOf(zip), { name: 'OEBPS/img/c.png', type: 'image/png' });
  });

  it('passes over image items whose bytes are no image, then tries the usual names, as written and in upper case', async () => {
    const zip = await archive({
      'META-INF/container.xml': container('book.opf'),
      'book.opf': opf({ manifest: '<item id="i" href="fake.png" media-type="image/png"/>' }),
      'fake.png': '<html>not a picture</html>',
      'OEBPS/IMAGES/COVER.JPG': JPEG,
    });
    assert.deepEqual(await coverOf(zip), { name: 'OEBPS/IMAGES/COVER.JPG', type: 'image/jpeg' });
  });

  it('takes the largest image below 5,000,000 bytes when nothing names a cover, the first of equal sizes', async () => {
    const big = new Uint8Array(5_000_000);
    big.set(JPEG);
    const middle = new Uint8Array(3_000);
    middle.set(JPEG);
    const zip = await archive({
      'a/small.png': png(1, 1),
      'b/huge.jpg': big,
      'c/first.jpeg': middle,
      'd/second.JPG': middle.slice(),
      'e/text.txt': 'x'.repeat(10_000),
    });
    assert.deepEqual(await coverOf(zip), { name: 'c/first.jpeg', type: 'image/jpeg' });
  });

  it('passes over a largest "image" that is no image', async () => {
    const zip = await archive({ 'big.jpg': 'x'.repeat(4_000), 'real.png': png() });
    assert.deepEqual(await coverOf(zip), { name: 'real.png', type: 'image/png' });
  });

  it('answers null for an archive without any image', async () => {
    const zip = await archive({ 'META-INF/container.xml': container('book.opf'), 'book.opf': opf({ manifest: '' }), 'cover.jpg': 'text' });
    assert.equal(await findEpubCover(zip), null);
  });
});

describe('imageTypeOf', () => {
  const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const cases = [
    ['a PNG', png(), 'image/png'],
    ['a JPEG', JPEG, 'image/jpeg'],
    ['a GIF', ascii('GIF89a\x01\x00'), 'image/gif'],
    ['a WebP', ascii('RIFF\x10\x00\x00\x00WEBPVP8 '), 'image/webp'],
    ['another RIFF file', ascii('RIFF\x10\x00\x00\x00WAVEfmt '), null],
    ['an XHTML page', ascii('<?xml version="1.0"?><html/>'), null],
    ['nothing', new Uint8Array(0), null],
  ];
  for (const [what, bytes, expected] of cases) {
    it(`tells ${what}`, () => assert.equal(imageTypeOf(bytes), expected));
  }
});
