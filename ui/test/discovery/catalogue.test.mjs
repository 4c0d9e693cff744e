import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  gbAuthorLine, gbDownloadText, gbFileName, gbPendingMeta, gbPopularUrl, gbReadingListItem, gbSearchUrl, gbTextUrl, gbTopicUrl, parseGbSubjects,
} from '../../lib/discovery/catalogue.js';

test('the catalogue addresses keep their key order and encode values as URL components', () => {
  const base = 'http://127.0.0.2:9000/';
  assert.equal(gbPopularUrl(base), 'http://127.0.0.2:9000/books/?sort=popular&languages=en');
  assert.equal(gbTopicUrl(base, 'science fiction & more'), 'http://127.0.0.2:9000/books/?topic=science%20fiction%20%26%20more&languages=en&sort=popular');
  assert.equal(gbSearchUrl(base, 'austen'), 'http://127.0.0.2:9000/books/?search=austen&languages=en');
});

test('subject headings map by the first matching rule, with the first heading as the fallback', () => {
  const cases = [
    [['Detective and mystery stories', 'War stories'], ['Crime & Mystery', 'War & Conflict']],
    [['Natural history -- Juvenile literature'], ['Modern History']],
    [['Love stories', 'ROMANCE fiction'], ['Romance']],
    [['Whaling -- Fiction'], ['Whaling']],
    [['A heading that is far too long to be a label -- Fiction'], []],
    [[], []],
    [['Satire', 'Children -- Poetry'], ['Literature & Fiction', 'Poetry & Verse']],
  ];
  for (const [headings, labels] of cases) assert.deepEqual(parseGbSubjects(headings), labels, headings.join(' | '));
});

test('the author line turns "Family, Given" round and adds the first author years', () => {
  const cases = [
    [[{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }], 'Jane Austen (1775–1817)'],
    [[{ name: 'Homer', birth_year: -750, death_year: null }], 'Homer (-750–)'],
    [[{ name: 'Dumas, Alexandre, père' }], 'Dumas, Alexandre, père'],
    [[{ name: 'Shelley, Mary' }, { name: 'Anonymous' }], 'Mary Shelley, Anonymous'],
    [[], ''],
  ];
  for (const [authors, line] of cases) assert.equal(gbAuthorLine({ authors }), line);
});

test('download counts above a thousand are shown in thousands', () => {
  for (const [count, shown] of [[1000, '1000'], [1500, '2k'], [999, '999'], [123456, '123k']]) assert.equal(gbDownloadText(count), shown);
});

test('a book gives its file name, Saved-list item and pending metadata', () => {
  const book = {
    id: 1342,
    title: 'Pride and Prejudice',
    authors: [{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }],
    subjects: ['Love stories', 'England -- Social life and customs -- Fiction'],
    formats: { 'application/epub+zip': 'http://c/1342.epub', 'text/plain; charset=us-ascii': 'http://c/1342.txt', 'image/jpeg': 'http://c/1342.jpg' },
  };
  assert.equal(gbFileName(book.title, 'epub'), 'Pride_and_Prejudice_gutenberg.epub');
  assert.equal(gbFileName('', 'txt'), 'book_gutenberg.txt');
  assert.equal(gbTextUrl(book), 'http://c/1342.txt');
  assert.deepEqual(gbReadingListItem(book), {
    source: 'gutenberg', id: 'gb-1342', title: 'Pride and Prejudice', authors: ['Austen, Jane'], year: 1775, venue: '',
    url: 'http://c/1342.epub', epubUrl: 'http://c/1342.epub', cover: 'http://c/1342.jpg',
  });
  assert.deepEqual(gbPendingMeta(book), { title: 'Pride and Prejudice', author: 'Jane Austen', gutId: 1342, subjects: ['Romance'], cover: 'http://c/1342.jpg' });
  assert.equal(gbReadingListItem({ title: 'x', formats: { 'text/plain': 5 } }).url, '', 'a non-text address is ignored');
});
