// Book files made from bytes the program holds give those bytes back without being read.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { READ_SLICE_BYTES, bookFile, hostRefusedSize, oversizeBookFile, readBookFile } from '../../lib/reader/book-file.js';

const bytesOf = async (buffer) => [...new Uint8Array(buffer)];

describe('bookFile and readBookFile', () => {
  it('answers the very bytes a book file was made of, and a file with them inside', async () => {
    const buffer = Uint8Array.from([1, 2, 3, 4]).buffer;
    const file = bookFile(buffer, 'book.pdf', { type: 'application/pdf' });
    assert.equal(await readBookFile(file), buffer);
    assert.deepEqual([file.name, file.type, file.size], ['book.pdf', 'application/pdf', 4]);
    assert.deepEqual(await bytesOf(await file.arrayBuffer()), [1, 2, 3, 4]);
  });

  it('keeps exactly the bytes of a view, not the rest of its buffer', async () => {
    const whole = Uint8Array.from([9, 1, 2, 3, 9]);
    for (const view of [whole.subarray(1, 4), new DataView(whole.buffer, 1, 3)]) {
      const file = bookFile(view, 'part.epub');
      assert.deepEqual(await bytesOf(await readBookFile(file)), [1, 2, 3]);
      assert.deepEqual(await bytesOf(await file.arrayBuffer()), [1, 2, 3]);
    }
    assert.equal(await readBookFile(bookFile(whole, 'whole.epub')), whole.buffer, 'a view of a whole buffer shares it');
  });

  it('reads any other file', async () => {
    const file = new File([Uint8Array.from([5, 6])], 'dropped.txt');
    assert.deepEqual(await bytesOf(await readBookFile(file)), [5, 6]);
    assert.deepEqual(await bytesOf(await readBookFile(bookFile(new ArrayBuffer(0), 'empty.txt'))), []);
  });

  // Slices watched as they are asked for: a file a little over two slices is read in three, whole and
  // in order; one whose slice comes back short (changed since it was chosen) is refused.
  const watched = (bytes, shorten = 0) => {
    const file = new File([bytes], 'comic.cbz');
    const asked = [];
    const slice = file.slice.bind(file);
    file.slice = (start, end) => {
      asked.push([start, end]);
      return slice(start, end - (asked.length === 2 ? shorten : 0));
    };
    return { file, asked };
  };

  it('reads any other file by slices into one buffer', async () => {
    const bytes = Uint8Array.from({ length: 2 * READ_SLICE_BYTES + 5 }, (_, i) => (i * 31) & 0xff);
    const { file, asked } = watched(bytes);
    assert.deepEqual(new Uint8Array(await readBookFile(file)), bytes);
    assert.deepEqual(asked, [[0, READ_SLICE_BYTES], [READ_SLICE_BYTES, 2 * READ_SLICE_BYTES], [2 * READ_SLICE_BYTES, bytes.length]]);
    const { file: changed } = watched(bytes, 1);
    await assert.rejects(readBookFile(changed), /changed/);
  });
});

describe('a file the host would not read for its size', () => {
  it('is known by the host\'s refusal, and stands for the file by its size alone', () => {
    const cases = [
      ['file too large: /books/big one (2).pdf (268435457 bytes; the limit is 268435456)', 268435457],
      [new Error('file too large: /x.cbz (300000000 bytes; the limit is 268435456)'), 300000000],
      ['cannot read /x.pdf: Permission denied', null],
      ['not a regular file: /dev/zero', null],
      [null, null],
    ];
    for (const [failure, size] of cases) assert.equal(hostRefusedSize(failure), size, String(failure));
    const file = oversizeBookFile('big.pdf', 268435457);
    assert.deepEqual([file.name, file.size], ['big.pdf', 268435457]);
  });
});
