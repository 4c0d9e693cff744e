import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { getFileType } from '../../lib/library/book-types.js';
import {
  bestBookKey, bookId, chooseLibraryId, computeContentHash, computeFileContentHash, distinctBookId, isSameBook,
} from '../../lib/library/book-identity.js';

describe('bookId', () => {
  const cases = [
    ['My Book (2).PDF', 1234, 'my_book__2__pdf_1234'],
    ['a.pdf', 0, 'a_pdf_0'],
    ['', 7, '_7'],
    // One UTF-16 unit each: é gives one underscore; the book emoji lies outside the BMP and gives two.
    ['é.txt', 3, '__txt_3'],
    ['📕.pdf', 5, '___pdf_5'],
    ['../../etc/passwd', 9, '______etc_passwd_9'],
    ['CamelCase-Title_v2.epub', 1048576, 'camelcase_title_v2_epub_1048576'],
  ];
  for (const [name, size, expected] of cases) {
    it(`gives ${expected} for ${JSON.stringify(name)} of ${size} bytes`, () => {
      assert.equal(bookId(name, size), expected);
    });
  }

  it('always answers one plain file name of the id form', () => {
    for (const [name, size] of [['a/b\\c:d', 1], ['\0', 2], ['..', 3], ['x', undefined], ['x', -4], ['x', 2.5]]) {
      assert.match(bookId(name, size), /^[a-z0-9_]*_\d+$/, `${JSON.stringify(name)}, ${size}`);
    }
  });
});

describe('computeContentHash', () => {
  const bytesOf = (length) => Uint8Array.from({ length }, (_, i) => (i * 7 + (i >> 8)) & 0xff);
  const sha16 = (...parts) => {
    const hash = createHash('sha256');
    for (const part of parts) hash.update(part);
    return hash.digest('hex').slice(0, 16);
  };

  it('hashes a small file over its bytes twice (the two parts overlap)', async () => {
    const bytes = bytesOf(10);
    assert.equal(await computeContentHash(bytes), sha16(bytes, bytes));
  });

  it('hashes a 70,000-byte file over its first 64 KiB and its last 4 KiB', async () => {
    const bytes = bytesOf(70_000);
    assert.equal(await computeContentHash(bytes), sha16(bytes.subarray(0, 65_536), bytes.subarray(65_904)));
  });

  it('hashes a file of exactly 64 KiB over all of it and then its last 4 KiB', async () => {
    const bytes = bytesOf(65_536);
    assert.equal(await computeContentHash(bytes), sha16(bytes, bytes.subarray(61_440)));
  });

  it('takes an ArrayBuffer or a view into a larger buffer alike', async () => {
    const bytes = bytesOf(5_000);
    const padded = new Uint8Array(5_100);
    padded.set(bytes, 50);
    const expected = sha16(bytes, bytes.subarray(904));
    assert.equal(await computeContentHash(bytes.buffer), expected);
    assert.equal(await computeContentHash(padded.subarray(50, 5_050)), expected);
  });

  it('does not change when only the middle of a large file changes', async () => {
    const bytes = bytesOf(200_000);
    const edited = bytes.slice();
    edited[100_000] ^= 0xff;
    assert.equal(await computeContentHash(edited), await computeContentHash(bytes));
  });

  it('answers 16 lower-case hexadecimal characters', async () => {
    assert.match(await computeContentHash(bytesOf(1)), /^[0-9a-f]{16}$/);
  });

  it('answers null for absent or empty bytes and when the digest fails', async () => {
    assert.equal(await computeContentHash(null), null);
    assert.equal(await computeContentHash(undefined), null);
    assert.equal(await computeContentHash(new Uint8Array(0)), null);
    assert.equal(await computeContentHash(new ArrayBuffer(0)), null);
    const failing = { digest: async () => { throw new Error('no digest here'); } };
    assert.equal(await computeContentHash(bytesOf(4), failing), null);
  });
});

describe('computeFileContentHash', () => {
  const bytesOf = (length) => Uint8Array.from({ length }, (_, i) => (i * 13 + (i >> 9)) & 0xff);

  it('gives the hash of the same bytes, reading only the two slices of the sample', async () => {
    for (const length of [1, 10, 4_096, 5_000, 65_536, 69_632, 70_000, 3_000_000]) {
      const bytes = bytesOf(length);
      const read = [];
      const file = new Blob([bytes]);
      const slice = file.slice.bind(file);
      file.slice = (start, end) => {
        const part = slice(start, end);
        read.push(part.size);
        return part;
      };
      assert.equal(await computeFileContentHash(file), await computeContentHash(bytes), `${length} bytes`);
      assert.deepEqual(read, [Math.min(length, 65_536), Math.min(length, 4_096)], `${length} bytes`);
    }
  });

  it('answers null for an empty or absent file and when a read or the digest fails', async () => {
    assert.equal(await computeFileContentHash(new Blob([])), null);
    assert.equal(await computeFileContentHash(null), null);
    const unreadable = { size: 10, slice: () => ({ arrayBuffer: async () => { throw new Error('gone'); } }) };
    assert.equal(await computeFileContentHash(unreadable), null);
    const failing = { digest: async () => { throw new Error('no digest here'); } };
    assert.equal(await computeFileContentHash(new Blob([bytesOf(4)]), failing), null);
  });
});

describe('bestBookKey', () => {
  const cases = [
    ['the content hash first', { contentHash: '0123456789abcdef', libId: 'lib_1', fileName: 'a.pdf', fileSize: 9 }, '0123456789abcdef'],
    ['the library id without a hash', { contentHash: null, libId: 'lib_1', fileName: 'a.pdf', fileSize: 9 }, 'lib_1'],
    ['the book id of the open file', { contentHash: '', libId: null, fileName: 'A Book.pdf', fileSize: 9, byteLength: 4 }, 'a_book_pdf_9'],
    ['the bytes\u2019 length without a file size', { fileName: 'a.pdf', byteLength: 4 }, 'a_pdf_4'],
    ['0 without either', { fileName: 'a.pdf' }, 'a_pdf_0'],
    ['null with no book open', { contentHash: null, libId: null, fileName: '' }, null],
  ];
  for (const [what, book, expected] of cases) {
    it(`takes ${what}`, () => assert.equal(bestBookKey(book), expected));
  }
});

// Two different books of one name and size: "report.pdf" of 2,048 bytes.
const BOOK_A = 'aaaaaaaaaaaaaaaa';
const BOOK_B = 'bbbbbbbbbbbbbbbb';
const PLAIN_ID = 'report_pdf_2048';

describe('distinctBookId', () => {
  it('puts the content hash between the name and the size, in the id form', () => {
    assert.equal(distinctBookId('report.pdf', 2048, BOOK_B), `report_pdf_${BOOK_B}_2048`);
    assert.equal(distinctBookId('', 7, BOOK_B), `_${BOOK_B}_7`);
    assert.match(distinctBookId('a/b.epub', 1, BOOK_B), /^[a-z0-9_]*_\d+$/);
  });

  it('never gives the book id of a file the reader opens', () => {
    // Only a name ending in the hash gives the same id, and no book type ends so.
    const id = distinctBookId('report.pdf', 2048, BOOK_B);
    assert.notEqual(id, bookId('report.pdf', 2048));
    const lookalike = `report.pdf.${BOOK_B}`;
    assert.equal(bookId(lookalike, 2048), id);
    assert.equal(getFileType(lookalike), null);
  });
});

describe('isSameBook', () => {
  const cases = [
    ['a record without a hash yet', { contentHash: null }, BOOK_B, true],
    ['a record with an empty hash', { contentHash: '' }, null, true],
    ['a record with the same hash', { contentHash: BOOK_A }, BOOK_A, true],
    ['a record with another hash', { contentHash: BOOK_A }, BOOK_B, false],
    ['a record with a hash, for a book whose hash is unknown', { contentHash: BOOK_A }, null, false],
    ['no record', null, BOOK_A, false],
  ];
  for (const [what, record, hash, expected] of cases) {
    it(`${expected ? 'takes' : 'refuses'} ${what}`, () => assert.equal(isSameBook(record, hash), expected));
  }
});

describe('chooseLibraryId', () => {
  const book = (contentHash) => ({ name: 'report.pdf', size: 2048, contentHash });
  const cases = [
    ['the book id in an empty library', book(BOOK_B), [], PLAIN_ID],
    ['the record with the same content, under any name', book(BOOK_B),
      [{ id: 'old_pdf_9', contentHash: BOOK_A }, { id: 'renamed_pdf_2048', contentHash: BOOK_B }], 'renamed_pdf_2048'],
    ['the book id when its record is this book', book(BOOK_A), [{ id: PLAIN_ID, contentHash: BOOK_A }], PLAIN_ID],
    ['the book id when its record has no hash yet', book(BOOK_B), [{ id: PLAIN_ID, contentHash: null }], PLAIN_ID],
    ['its distinct id when the book id is another book\u2019s', book(BOOK_B), [{ id: PLAIN_ID, contentHash: BOOK_A }], `report_pdf_${BOOK_B}_2048`],
    ['the book id without a hash, which the save then refuses', book(null), [{ id: PLAIN_ID, contentHash: BOOK_A }], PLAIN_ID],
  ];
  for (const [what, { name, size, contentHash }, records, expected] of cases) {
    it(`answers ${what}`, () => assert.equal(chooseLibraryId({ name, size, contentHash, records }), expected));
  }

  it('gives two books of one name and size two records, and each its own again when reopened', () => {
    const library = [];
    const saveAs = (hash) => {
      const id = chooseLibraryId({ ...book(hash), records: library });
      if (!library.some((record) => record.id === id)) library.push({ id, contentHash: hash });
      return id;
    };
    const first = saveAs(BOOK_A);
    const second = saveAs(BOOK_B);
    assert.notEqual(first, second);
    assert.deepEqual([saveAs(BOOK_A), saveAs(BOOK_B)], [first, second]);
    assert.equal(library.length, 2);
  });
});
