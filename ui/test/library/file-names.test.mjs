import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cleanChapterTitle, cleanFileName, fileNameOfPath } from '../../lib/library/file-names.js';

describe('fileNameOfPath', () => {
  it('takes the last segment after "/", keeping "\\" as a character of the name', () => {
    const cases = [
      ['/home/ann/books/notes\\v2.pdf', 'notes\\v2.pdf'],
      ['notes\\v2.pdf', 'notes\\v2.pdf'],
      ['C:\\Users\\ann\\a.pdf', 'C:\\Users\\ann\\a.pdf'],
      ['/tmp/a b/My Book (2).epub', 'My Book (2).epub'],
      ['book.pdf', 'book.pdf'],
      ['/books/', ''],
      ['', ''],
    ];
    for (const [path, name] of cases) assert.equal(fileNameOfPath(path), name, path);
  });
});

describe('cleanFileName', () => {
  it('makes a title of a file name', () => {
    const cases = [
      ['the_great-gatsby.epub', 'The Great Gatsby'],
      ['myBookTitle.pdf', 'My Book Title'],
      ['HTMLBasicsGuide.txt', 'HTML Basics Guide'],
      ['BOOK.PDF', 'BOOK'],
      ['report--final__v2.docx', 'Report Final V2'],
      ['  spaced   out  .md', 'Spaced Out'],
      ['war.and.peace.epub', 'War.And.Peace'],
      ['notes', 'Notes'],
      ['ÉCOLE_de_nuit.pdf', 'ÉCOLE De Nuit'],
      ['', ''],
    ];
    for (const [name, title] of cases) assert.equal(cleanFileName(name), title, name);
  });
});

describe('cleanChapterTitle', () => {
  it('makes a title of an item name, without its markup extension or trailing number', () => {
    const cases = [
      ['chapter_01.xhtml', 'Chapter'],
      ['partTwo', 'Part Two'],
      ['Section-3.HTML', 'Section'],
      ['intro.htm', 'Intro'],
      ['chapter10', 'Chapter10'],
      ['appendix_b.xhtm', 'Appendix B'],
      ['', ''],
      [null, ''],
    ];
    for (const [raw, title] of cases) assert.equal(cleanChapterTitle(raw), title, String(raw));
  });
});
