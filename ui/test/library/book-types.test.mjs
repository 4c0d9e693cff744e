import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { BOOK_TYPES, FILE_INPUT_ACCEPT, PICKER_EXTENSIONS, extensionList, getFileType } from '../../lib/library/book-types.js';

describe('getFileType', () => {
  it('maps every book extension, in any case, to its type', () => {
    const cases = [
      ['a.pdf', 'pdf'], ['BOOK.PDF', 'pdf'], ['Report.Pdf', 'pdf'], ['x.epub', 'epub'], ['x.txt', 'txt'],
      ['x.doc', 'docx'], ['x.DOCX', 'docx'], ['x.mobi', 'mobi'], ['x.azw', 'mobi'], ['x.AZW3', 'mobi'],
      ['x.fb2', 'fb2'], ['x.cbz', 'cbz'], ['x.html', 'html'], ['x.HTM', 'html'], ['x.md', 'md'],
      ['x.orvl', 'orvl'], ['my.book.v2.pdf', 'pdf'], ['.pdf', 'pdf'],
    ];
    for (const [name, type] of cases) assert.equal(getFileType(name), type, name);
  });

  it('gives no type to names without a book extension', () => {
    const names = ['notes', 'backup.orvel', 'archive.zip', 'a.pdf.bak', 'a.pdf ', 'a.', 'a.pd-f', 'a.pdf\u0301',
      'constructor', 'a.constructor', 'a.__proto__', 'a.hasOwnProperty', '', null, undefined];
    for (const name of names) assert.equal(getFileType(name), null, String(name));
  });

  it('has a loader and a reader mode for every type it gives', () => {
    for (const name of FILE_INPUT_ACCEPT.split(',').map((ext) => `x${ext}`)) {
      const type = getFileType(name);
      assert.ok(BOOK_TYPES[type]?.loader, name);
    }
    assert.equal(BOOK_TYPES.orvl.mode, null, 'a bundle takes the mode of the book inside');
  });

  it('offers the host\'s fifteen extensions in the open dialog, the backup among them', () => {
    assert.equal(PICKER_EXTENSIONS.length, 15);
    assert.ok(PICKER_EXTENSIONS.includes('orvel'));
    assert.equal(getFileType('x.orvel'), null, 'the backup passes the dialog and is then refused');
  });
});

describe('extensionList', () => {
  it('turns a format button\'s extensions into the dialog\'s', () => {
    const cases = [
      ['.pdf', ['pdf']],
      ['.mobi,.azw,.azw3', ['mobi', 'azw', 'azw3']],
      [' .doc , .docx ,', ['doc', 'docx']],
      ['html,,htm', ['html', 'htm']],
      ['', []],
      [undefined, []],
    ];
    for (const [exts, expected] of cases) assert.deepEqual(extensionList(exts), expected, String(exts));
  });
});
