// A comic read by slices of its file: the directory from the file's tail, each page from its own
// header and bytes, through the same caps as an archive read whole.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ArchiveTooLarge, openSlicedZip } from '../../lib/archive/capped-zip.js';
import { comicPageNames } from '../../lib/reader/comic-pages.js';
import { MIB, withBombEntry } from '../../../tests/fixtures/archive-bombs.mjs';
import { zipOf } from '../../../tests/fixtures/orvl-archives.mjs';
import { makeComic, makeComicWithDamagedPage } from '../../../tests/fixtures/other-formats.mjs';

// A Blob that counts the bytes sliced out of it.
function countedBlob(bytes) {
  const blob = new Blob([bytes]);
  const counted = { size: blob.size, read: 0 };
  counted.slice = (start, end) => {
    const part = blob.slice(start, end);
    counted.read += part.size;
    return part;
  };
  return counted;
}

const tooLarge = (entryName) => (failure) => failure instanceof ArchiveTooLarge && failure.entryName === entryName;
const cutShort = (bytes, length) => bytes.slice(0, length);

describe('an archive read by slices', () => {
  it('reads one page without reading the others', async () => {
    const pages = Object.fromEntries([1, 2, 3].map((n) => [`${n}.bin`, new Uint8Array(200 * 1024).fill(n)]));
    const blob = countedBlob(await zipOf(pages, 0));
    const zip = await openSlicedZip(blob);
    assert.deepEqual(comicPageNames(zip.entries().map((entry) => ({ ...entry, name: entry.name.replace('.bin', '.png') }))), ['1.png', '2.png', '3.png']);
    const before = blob.read;
    assert.deepEqual((await zip.read('2.bin')).slice(0, 2), new Uint8Array([2, 2]));
    assert.ok(blob.read - before < 210 * 1024, `read ${blob.read - before} bytes for one page`);
  });

  const cases = [
    ['a good comic', makeComic, {}, async (zip) => {
      for (const page of ['1.png', '2.png', '10.png']) assert.equal((await zip.read(page))[1], 0x50);
    }],
    ['a damaged page, refused alone', makeComicWithDamagedPage, {}, async (zip) => {
      await assert.rejects(zip.read('2.png'));
      for (const page of ['1.png', '10.png']) assert.equal((await zip.read(page))[1], 0x50);
    }],
    ['a page inflating past its declared size', async () => withBombEntry(await makeComic(), '2.png', { inflated: 8 * MIB, declared: 100 }), {}, async (zip) => {
      await assert.rejects(zip.read('2.png'), tooLarge('2.png'));
      assert.equal((await zip.read('1.png'))[1], 0x50);
    }],
    ['a page declared above the entry cap', async () => withBombEntry(await makeComic(), '2.png', { inflated: 2 * MIB }), { caps: { entry: MIB, total: 10 * MIB } }, async (zip) => {
      await assert.rejects(zip.read('2.png'), tooLarge('2.png'));
    }],
  ];
  for (const [what, make, options, check] of cases) {
    it(`reads ${what}`, async () => check(await openSlicedZip(new Blob([await make()]), options)));
  }

  it('refuses what declares more than the cap, a truncated directory and what is no archive', async () => {
    const comic = await makeComic();
    const refusals = [
      [comic, { caps: { entry: MIB, total: 10 } }, tooLarge(null)],
      [cutShort(comic, comic.length - 30), {}, { message: 'not a ZIP archive' }],
      [new Uint8Array(10), {}, { message: 'not a ZIP archive' }],
      [cutShort(comic, 40), {}, { message: 'not a ZIP archive' }],
    ];
    // The end record kept, the directory before it cut away.
    const end = comic.length - 22;
    const headless = new Uint8Array([...comic.subarray(0, 10), ...comic.subarray(end)]);
    refusals.push([headless, {}, { message: 'the central directory lies outside the archive' }]);
    for (const [bytes, options, refusal] of refusals) await assert.rejects(openSlicedZip(new Blob([bytes]), options), refusal);
  });
});
