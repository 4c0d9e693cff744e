// Comic pages: which archive entries are pages, and their natural order.

import { it } from 'node:test';
import assert from 'node:assert/strict';
import { comicPageNames, imageType } from '../../lib/reader/comic-pages.js';

it('takes image entries in natural order, leaving out folders, other files, metadata and hidden files', () => {
  const names = ['10.png', '2.png', '1.png', 'notes.txt', 'ch1/', 'ch1/001.jpg', '__MACOSX/._001.jpg', '__MACOSX/', '.DS_Store',
    'ch1/.hidden.png', 'page2.JPEG', 'page10.webp', 'cover.AVIF', 'anim.gif', 'png'];
  const entries = names.map((name) => ({ name, dir: name.endsWith('/') }));
  entries.push({ name: 'folder.png', dir: true });
  assert.deepEqual(comicPageNames(entries), ['1.png', '2.png', '10.png', 'anim.gif', 'ch1/001.jpg', 'cover.AVIF', 'page2.JPEG', 'page10.webp']);
  assert.deepEqual(['a.JPG', 'b.jpeg', 'c.PNG', 'd.avif', 'e.txt'].map(imageType), ['image/jpeg', 'image/jpeg', 'image/png', 'image/avif', '']);
});
