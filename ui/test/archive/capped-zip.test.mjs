// Books that are ZIP archives, read through the caps: the whole book's declared size, each entry's
// declared size, and what each entry really inflates to, on the path each format takes (a comic's
// pages, a DOCX's parts handed on to mammoth, an EPUB's cover candidates).

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import { ArchiveTooLarge, openCappedZip } from '../../lib/archive/capped-zip.js';
import { comicPageNames } from '../../lib/reader/comic-pages.js';
import { checkedDocxArchive } from '../../lib/reader/docx-book.js';
import { findEpubCover } from '../../lib/library/epub-cover.js';
import { XML_TEXTS } from '../../lib/reader/xml-text.js';
import { MIB, withBombEntry } from '../../../tests/fixtures/archive-bombs.mjs';
import { declareEntrySize, withRepeatedEntry, zipOf } from '../../../tests/fixtures/orvl-archives.mjs';
import { makeComic } from '../../../tests/fixtures/other-formats.mjs';
import { makeChapteredDocx, makeEntityDocx } from '../../../tests/fixtures/docx-books.mjs';
import { makeEpub3 } from '../../../tests/fixtures/epub.mjs';

const tooLarge = (entryName) => (failure) => failure instanceof ArchiveTooLarge && failure.entryName === entryName;

// The archive with every occurrence of the name `from` written `to` (of the same length).
function renamed(bytes, from, to) {
  const [was, becomes] = [from, to].map((name) => new TextEncoder().encode(name));
  for (let at = 0; at + was.length <= bytes.length; at += 1) {
    if (was.every((byte, index) => bytes[at + index] === byte)) bytes.set(becomes, at);
  }
  return bytes;
}

describe('the capped view of an archive', () => {
  it('reads a sound archive in every form its readers ask for', async () => {
    const zip = await openCappedZip(await zipOf({ 'a.txt': 'héllo', 'dir/b.bin': new Uint8Array([1, 2, 3]) }));
    assert.deepEqual(zip.entries().filter(({ dir }) => !dir), [{ name: 'a.txt', dir: false, size: 6 }, { name: 'dir/b.bin', dir: false, size: 3 }]);
    assert.equal(await zip.file('a.txt').async('string'), 'héllo');
    assert.deepEqual(await zip.read('dir/b.bin'), new Uint8Array([1, 2, 3]));
    assert.equal(await zip.file('dir/b.bin').async('base64'), 'AQID');
    assert.equal(zip.file('missing'), null);
    assert.equal(await zip.read('missing'), null);
  });

  it('reads every entry of each kind of book as JSZip reads it, names filed as JSZip files them', async () => {
    // "qq/" renamed "./", a path that begins with its own folder.
    const books = [
      ['an EPUB', await makeEpub3()],
      ['a DOCX', await makeChapteredDocx()],
      ['a comic', await makeComic()],
      ['a path through "./"', renamed(await zipOf({ 'qq/c.txt': 'in the folder', 'ü.txt': 'ü' }), 'qq/', './')],
      ['stored entries', await zipOf({ 's.bin': new Uint8Array([0, 1, 2]), 'e.txt': '' }, 0)],
    ];
    for (const [what, bytes] of books) {
      const ours = await openCappedZip(bytes);
      const theirs = await JSZip.loadAsync(bytes);
      const names = [];
      theirs.forEach((name, entry) => names.push([name, entry.dir]));
      assert.deepEqual(ours.entries().map(({ name, dir }) => [name, dir]).sort(), names.sort(), what);
      for (const [name, dir] of names) {
        if (dir) continue;
        assert.deepEqual(await ours.read(name), await theirs.file(name).async('uint8array'), `${what}: ${name}`);
      }
    }
  });

  it('refuses, with its reason, an archive or an entry it cannot read', async () => {
    const setField = (bytes, signature, offset, value) => {
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      for (let at = 0; at + 4 <= bytes.length; at += 1) {
        if (view.getUint32(at, true) === signature) view.setUint16(at + offset, value, true);
      }
      return bytes;
    };
    const CENTRAL = 0x02014b50;
    const LOCAL = 0x04034b50;
    const sound = () => zipOf({ 'a.txt': 'words' });
    await assert.rejects(openCappedZip(setField(await sound(), CENTRAL, 8, 1)), { message: 'encrypted archives are not read' });
    await assert.rejects(openCappedZip(setField(await sound(), CENTRAL, 10, 14)), /a\.txt is compressed in a way this reader does not read \(method 14\)/);
    await assert.rejects(openCappedZip(new Uint8Array(40)), { message: 'not a ZIP archive' });
    // One file under two names that file alike, or one name twice: which one a reader takes differs.
    await assert.rejects(openCappedZip(renamed(await zipOf({ 'a.txt': 'first', 'b.txt': 'second' }), 'b.txt', 'a.txt')), { message: 'the archive holds a.txt twice' });
    await assert.rejects(openCappedZip(renamed(await zipOf({ 'a.txt': 'first', 'q/a.txt': 'second' }), 'q/a.txt', './a.txt')), { message: 'the archive holds a.txt twice' });
    // The entries counted on the end record, before the directory is read.
    await assert.rejects(openCappedZip(withRepeatedEntry(await zipOf({ 'a.txt': 'words', 'b.txt': 'more' }), 'b.txt', 10_000)),
      { message: 'the archive holds 10,001 files, more than the 10,000 read' });
    const broken = await openCappedZip(setField(await sound(), LOCAL, 0, 0));
    await assert.rejects(broken.read('a.txt'), { message: 'the header of a.txt is damaged' });
    const outside = await openCappedZip(setField(await sound(), LOCAL, 28, 0xffff));
    await assert.rejects(outside.read('a.txt'), { message: 'a.txt lies outside the archive' });
  });

  it('refuses, before inflating anything, a book whose entries declare more than the cap together', async () => {
    const caps = { entry: 100, total: 150 };
    const bytes = await zipOf({ 'one.txt': 'x'.repeat(80), 'two.txt': 'y'.repeat(80) });
    await assert.rejects(openCappedZip(bytes, { caps }), tooLarge(null));
    await assert.rejects(openCappedZip(declareEntrySize(await zipOf({ 'a.txt': 'a' }), 'a.txt', 0xffffffff)), tooLarge(null));
    await openCappedZip(bytes, { caps: { entry: 100, total: 160 } });
  });

  it('refuses an entry declared above its cap, and one that inflates past what it declared, by name', async () => {
    const cases = [
      ['declared above the entry cap', { inflated: 2 * MIB }, { entry: MIB, total: 10 * MIB }],
      ['inflating past a small declared size', { inflated: 8 * MIB, declared: 1000 }, undefined],
    ];
    for (const [what, bomb, caps] of cases) {
      const bytes = await withBombEntry(await zipOf({ 'page.png': 'x', 'other.txt': 'kept' }), 'page.png', bomb);
      const zip = await openCappedZip(bytes, caps ? { caps } : {});
      await assert.rejects(zip.file('page.png').async('uint8array'), tooLarge('page.png'), what);
      assert.equal(await zip.file('other.txt').async('string'), 'kept', what);
    }
  });

  it('refuses a text its format\'s rule refuses, before anyone reads it', async () => {
    const zip = await openCappedZip(await zipOf({ 'a.xml': '<!DOCTYPE a [<!ENTITY b "c">]><a/>' }), {
      checkText: (name, text) => {
        if (text.includes('ENTITY')) throw new Error(`${name} refused`);
      },
    });
    await assert.rejects(zip.file('a.xml').async('string'), { message: 'a.xml refused' });
  });
});

describe('each archive format through the caps', () => {
  it('a comic: the pages of the view, and a page that inflates large refused alone', async () => {
    const bytes = await withBombEntry(await makeComic(), '2.png', { inflated: 8 * MIB, declared: 100 });
    const zip = await openCappedZip(bytes);
    const pages = comicPageNames(zip.entries());
    assert.deepEqual(pages, ['1.png', '2.png', '10.png']);
    await assert.rejects(zip.file('2.png').async('uint8array'), tooLarge('2.png'));
    for (const page of ['1.png', '10.png']) assert.equal((await zip.file(page).async('uint8array'))[1], 0x50);
  });

  it('a DOCX: mammoth reads the checked parts as it read the document, and a bomb or entities stop it first', async () => {
    const docx = await makeChapteredDocx();
    const checked = await checkedDocxArchive(JSZip, docx);
    const [own, fromChecked] = await Promise.all([docx, checked].map(async (bytes) => (await mammoth.extractRawText({ buffer: Buffer.from(bytes) })).value));
    assert.equal(fromChecked, own);
    assert.ok(own.includes('The Bridge'));

    for (const bomb of [{ inflated: 8 * MIB, declared: 2000 }, { inflated: 65 * MIB }]) {
      await assert.rejects(checkedDocxArchive(JSZip, await withBombEntry(docx, 'word/document.xml', bomb)), tooLarge('word/document.xml'));
    }
    await assert.rejects(checkedDocxArchive(JSZip, declareEntrySize(await zipOf({ 'word/document.xml': 'x' }), 'word/document.xml', 300 * MIB)), tooLarge(null));
    await assert.rejects(checkedDocxArchive(JSZip, await makeEntityDocx()), { message: XML_TEXTS.entities });
  });

  it('an EPUB cover: a candidate that inflates large is refused, not inflated', async () => {
    const bytes = await withBombEntry(await makeEpub3(), 'OEBPS/Images/cover.png', { inflated: 8 * MIB, declared: 500 });
    await assert.rejects(findEpubCover(await openCappedZip(bytes)), tooLarge('OEBPS/Images/cover.png'));
  });
});
