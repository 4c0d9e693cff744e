import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mergeOrvelBackup } from '../../lib/exchange/orvel-merge.js';
import { bookEntry } from '../../lib/exchange/orvel-document.js';
import { createWorld, libraryRecord } from './backup-world.mjs';

const ZERO = { books: 0, highlights: 0, bookmarks: 0, tags: 0, notStored: 0, reasons: [] };
const doc = (fields) => ({ _orvel: true, version: 3, ...fields });
const hl = (id, fields = {}) => ({ id, bookKey: 'k', text: `text ${id}`, color: 'yellow', page: 1, ...fields });
const subjects = (n, prefix = 's') => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

describe('merging a backup into the local data', () => {
  const known = libraryRecord('known_pdf_100', {
    title: 'Local title', author: 'Local Author', customCover: 'data:image/png;base64,AA', gutId: 42, _diskStored: true,
    _fromOrvl: true, _orvlSource: 'bundle.orvl', needsReopen: false, lastPage: 3,
  });

  // Each case: the local world, the document, the counts answered and a check of what is stored.
  const cases = [
    {
      name: 'a document holding only the marker merges nothing and still refreshes the views',
      data: { _orvel: true },
      counts: ZERO,
      check: (w) => assert.deepEqual(w.applied, ['views']),
    },
    {
      name: 'a new book becomes a record without bytes that must be reopened',
      data: doc({ books: [bookEntry(libraryRecord('new_epub_7', { fileType: 'epub', needsReopen: false, title: 'New' }))] }),
      counts: { ...ZERO, books: 1 },
      check: (w) => {
        const record = w.store.get('new_epub_7');
        assert.equal(record.needsReopen, true);
        assert.equal(record.title, 'New');
        assert.equal(record._diskStored, undefined);
      },
    },
    {
      name: 'a known book takes the entry\'s metadata and keeps its reopen flag and host-side marks',
      world: { records: [known] },
      data: doc({ books: [{ ...bookEntry(known), title: 'Backup title', lastPage: 9, needsReopen: true, author: 'Other', _diskStored: false, gutId: 1 }] }),
      counts: ZERO,
      check: (w) => {
        const record = w.store.get('known_pdf_100');
        assert.deepEqual([record.title, record.lastPage, record.needsReopen], ['Backup title', 9, false]);
        assert.deepEqual([record.author, record.customCover, record.gutId, record._diskStored, record._fromOrvl, record._orvlSource],
          ['Local Author', 'data:image/png;base64,AA', 42, true, true, 'bundle.orvl']);
      },
    },
    {
      name: 'entry fields of the wrong type keep their local values, and are told as not stored',
      world: { records: [known] },
      data: doc({ books: [{ id: 'known_pdf_100', title: { evil: 1 }, lastPage: 'x', size: -5, subjects: ['ok', 3], cover: 12, readStatus: 'done' }] }),
      counts: { ...ZERO, notStored: 1, reasons: ["a book record's title was left out: it is not of its type and length"] },
      check: (w) => {
        const record = w.store.get('known_pdf_100');
        assert.deepEqual([record.title, record.lastPage, record.size, record.subjects, record.cover, record.readStatus], ['Local title', 3, 100, [], null, 'done']);
      },
    },
    {
      name: 'ids that are not book ids are skipped and the rest still merges',
      data: doc({
        books: ['a/b_pdf_1', '.._1', 'a.pdf_1', 'a b_1', 'Caps_1', 'no_size', 'x'.repeat(300) + '_1', 5, null, 'fine_pdf_1'].map((id) => ({ id, name: 'n' })),
        allTags: ['t'],
      }),
      counts: { ...ZERO, books: 1, tags: 1 },
      check: (w) => assert.deepEqual([...w.store.keys()], ['fine_pdf_1']),
    },
    {
      name: 'a local highlight wins over the document\'s copy, and new ones are appended in order',
      world: { items: { orvel_highlights: JSON.stringify([hl('h1', { note: 'local' })]) } },
      data: doc({ highlights: [hl('h1', { note: 'backup', tags: ['x'] }), hl('h3'), hl('h2'), 'junk', { text: 'no id' }], bookmarks: [{ id: 'b1', page: 2 }] }),
      counts: { ...ZERO, highlights: 2, bookmarks: 1, notStored: 2, reasons: ['a highlight is not a record', 'a highlight\'s id is missing'] },
      check: (w) => {
        assert.deepEqual(w.json('orvel_highlights').map((r) => [r.id, r.note]), [['h1', 'local'], ['h3', undefined], ['h2', undefined]]);
        assert.deepEqual(w.json('orvel_bookmarks'), [{ id: 'b1', page: 2 }]);
        assert.equal(w.persisted, 1);
      },
    },
    {
      name: 'a highlight a full storage kept only in memory survives the import',
      world: { items: { orvel_highlights: JSON.stringify([hl('h1')]) }, state: { highlights: [hl('h1'), hl('unsaved')] } },
      data: doc({ highlights: [hl('h9')] }),
      counts: { ...ZERO, highlights: 1 },
      check: (w) => assert.deepEqual(w.state.highlights.map((r) => r.id), ['h1', 'unsaved', 'h9']),
    },
    {
      name: 'tags count those added',
      world: { items: { orvel_all_tags: JSON.stringify(['a', 'b']) } },
      data: doc({ allTags: ['b', 'c', 'a', 'd', 'c', 7] }),
      counts: { ...ZERO, tags: 2 },
      check: (w) => assert.deepEqual(w.json('orvel_all_tags'), ['a', 'b', 'c', 'd']),
    },
    {
      name: 'labels only for the four colours, cut to 24 characters, over the current ones',
      world: { items: { orvel_hl_labels: JSON.stringify({ teal: 'Mine' }) } },
      data: doc({ hlLabels: { yellow: 'Y'.repeat(40), rose: '', blue: 7, purple: 'x', __proto__: { teal: 'polluted' } } }),
      counts: ZERO,
      check: (w) => {
        assert.deepEqual(w.json('orvel_hl_labels'), { yellow: 'Y'.repeat(24), teal: 'Mine', rose: 'Question', blue: 'Vocab' });
        assert.ok(w.applied.includes('labels'));
      },
    },
    {
      name: 'valid settings are stored and applied; hostile ones are passed over',
      data: doc({ settings: { theme: 'neon', fontFamily: 'Comic', fontSize: '99', lineHeight: 'tall', maxWidth: '500px', coverMode: 'real',
        readingStrip: 'off', defaultStorage: '../x', hlStyle: 'box', ttsVoice: 'slt' } }),
      counts: ZERO,
      check: (w) => {
        assert.deepEqual(Object.fromEntries(w.storage), { orvel_font_size: '28', orvel_max_width: '500', orvel_cover_mode: 'real',
          orvel_reading_strip: 'off', orvel_hl_style: 'box', orvel_tts_voice: 'slt' });
        assert.deepEqual([w.state.fontSize, w.state.maxWidth, w.state.lineHeight, w.state.fontFamily], [28, 500, 1.7, 'Lora']);
        assert.ok(w.applied.includes('hlStyle=box') && w.applied.includes('storageControls') && !w.applied.some((a) => a.startsWith('theme')));
      },
    },
    {
      name: 'a backup\'s defaults are applied here',
      data: doc({ settings: { defaultStorage: null, coverMode: 'art', readingStrip: 'on', theme: 'light', hlStyle: 'fill' } }),
      world: { items: { orvel_theme: 'dark', orvel_cover_mode: 'real' } },
      counts: ZERO,
      check: (w) => assert.deepEqual([w.io.getItem('orvel_theme'), w.io.getItem('orvel_cover_mode'), w.io.getItem('orvel_hl_style')], ['light', 'art', 'fill']),
    },
    {
      name: 'the Saved list gains the items whose key is new',
      world: { items: { orvel_reading_list: JSON.stringify([{ source: 'g', id: 'gb-1', savedAt: 5 }]) } },
      data: doc({ readingList: [{ source: 'g', id: 'gb-1', savedAt: 9 }, { source: 'g', id: 'gb-2', shelf: 'x' }, 'junk'] }),
      counts: { ...ZERO, notStored: 1, reasons: ['a Saved item is not a record'] },
      check: (w) => assert.deepEqual(w.json('orvel_reading_list'), [{ source: 'g', id: 'gb-1', savedAt: 5 }, { source: 'g', id: 'gb-2' }]),
    },
    {
      name: 'subjects keep local names first and at most 100; a full list gains nothing',
      world: { items: { orvel_subjects: JSON.stringify(subjects(100)) } },
      data: doc({ subjects: ['new'], books: [{ id: 'b_1', name: 'b', subjects: ['also new'] }] }),
      counts: { ...ZERO, books: 1 },
      check: (w) => assert.deepEqual(w.json('orvel_subjects'), subjects(100)),
    },
    {
      name: 'subjects of the document and of its books follow the local ones',
      world: { items: { orvel_subjects: JSON.stringify(['History']) } },
      data: doc({ subjects: ['Art', 'History'], books: [{ id: 'b_1', name: 'b', subjects: ['Law', 'Art'] }] }),
      counts: { ...ZERO, books: 1 },
      check: (w) => assert.deepEqual(w.json('orvel_subjects'), ['History', 'Art', 'Law']),
    },
    {
      name: 'folders are added, and assigned only to records of the right id shape that have none',
      world: { items: { orvel_folders: JSON.stringify(['Work']) }, records: [libraryRecord('a_1'), libraryRecord('b_1', { folder: 'Mine' })] },
      data: doc({ folders: ['Home', 'Work', 3], bookFolders: { a_1: 'Home', b_1: 'Home', '../x_1': 'Home', c_1: 'Home' } }),
      counts: ZERO,
      check: (w) => {
        assert.deepEqual(w.json('orvel_folders'), ['Work', 'Home']);
        assert.deepEqual([w.store.get('a_1').folder, w.store.get('b_1').folder, w.store.has('c_1')], ['Home', 'Mine', false]);
      },
    },
    {
      name: 'folder and subject names longer than any real one are not stored, and are told',
      world: { records: [libraryRecord('a_1')] },
      data: doc({ folders: ['Home', 'f'.repeat(1_025)], subjects: ['s'.repeat(30 * 1024 * 1024), 'Law'], bookFolders: { a_1: 'g'.repeat(2_000) } }),
      counts: { ...ZERO, notStored: 3, reasons: new Array(3).fill('a folder or subject name is longer than 1,024 characters') },
      check: (w) => {
        assert.deepEqual([w.json('orvel_folders'), w.json('orvel_subjects'), w.store.get('a_1').folder], [['Home'], ['Law'], null]);
      },
    },
    {
      name: 'cached texts of the book-id shape and at most 500,000 characters are stored',
      data: doc({ fullTexts: { a_1: 'text', 'A/b_1': 'x', c_1: 5, long_1: 'x'.repeat(500_001), edge_1: 'y'.repeat(500_000) } }),
      counts: ZERO,
      check: (w) => assert.deepEqual([...w.texts.keys()], ['a_1', 'edge_1']),
    },
    {
      name: 'writes that fail are counted as not stored and the rest goes on',
      world: { records: [libraryRecord('ok_1')], failingRecords: ['bad_1', 'ok_1'], failingTexts: ['t_1'] },
      data: doc({ books: [{ id: 'bad_1', name: 'x' }, { id: 'good_1', name: 'y' }], bookFolders: { ok_1: 'F' }, fullTexts: { t_1: 'a', u_1: 'b' } }),
      counts: { ...ZERO, books: 1, notStored: 3,
        reasons: ['a book record could not be written', 'a folder assignment could not be written', 'a cached book text could not be written'] },
      check: (w) => assert.deepEqual([w.store.has('good_1'), [...w.texts.keys()]], [true, ['u_1']]),
    },
    {
      name: 'a version 4 document merges the keys it knows',
      data: { _orvel: true, version: 4, books: [{ id: 'v_1', name: 'v', shelf: 'future' }], futureKey: [1] },
      counts: { ...ZERO, books: 1 },
      check: (w) => assert.equal(w.store.get('v_1').shelf, undefined),
    },
  ];

  for (const { name, world: setup, data, counts, check } of cases) {
    it(name, async () => {
      const world = createWorld(setup);
      assert.deepEqual(await mergeOrvelBackup(data, world.io), counts);
      check(world);
    });
  }

  it('adds nothing when a backup made here comes back, yet replaces metadata and applies settings', async () => {
    const world = createWorld({
      items: { orvel_highlights: JSON.stringify([hl('h1')]), orvel_bookmarks: JSON.stringify([{ id: 'b1', page: 1 }]), orvel_all_tags: '["x","y"]' },
      records: [libraryRecord('a_1', { title: 'Renamed since' })],
    });
    const data = doc({ books: [bookEntry(libraryRecord('a_1'))], highlights: [hl('h1')], bookmarks: [{ id: 'b1', page: 1 }], allTags: ['x', 'y'], settings: { theme: 'sepia' } });
    assert.deepEqual(await mergeOrvelBackup(data, world.io), ZERO);
    assert.equal(world.store.get('a_1').title, 'Title of a_1');
    assert.equal(world.io.getItem('orvel_theme'), 'sepia');
  });

  it('bounds what a hostile backup adds and holds a book entry\'s fields to their types and lengths', async () => {
    const bookmarks = Array.from({ length: 20_001 }, (_, i) => ({ id: `b${i}`, page: 1 + i }));
    const roomy = createWorld();
    const bounded = await mergeOrvelBackup(doc({ bookmarks }), roomy.io);
    assert.deepEqual([bounded.bookmarks, bounded.notStored, bounded.reasons[0]], [20_000, 1, 'a list holds more than 20,000 records']);

    // A book entry's fields are held to their types and lengths: a 30 MiB type or a 1 MiB title is
    // no value, and is told.
    const books = [
      { id: 'huge_pdf_1', name: 'h', fileType: 'x'.repeat(30 * 1024 * 1024) },
      { id: 'long_pdf_2', name: 'l', title: 't'.repeat(1024 * 1024) },
      { id: 'odd_pdf_3', name: 'o', fileType: 'exe' },
      { id: 'fine_pdf_4', name: 'f', fileType: 'pdf', title: 'Fine' },
    ];
    const library = createWorld();
    const merged = await mergeOrvelBackup(doc({ books }), library.io);
    assert.deepEqual([merged.notStored, library.store.get('huge_pdf_1').fileType, library.store.get('long_pdf_2').title], [3, undefined, undefined]);
    assert.deepEqual(merged.reasons, [
      "a book record's fileType was left out: it is not of its type and length", "a book record's title was left out: it is not of its type and length",
      "a book record's fileType was left out: it is not of its type and length",
    ]);
    assert.equal(library.store.get('fine_pdf_4').title, 'Fine');
  });

  it('counts a list that overflows the storage as not stored and keeps none of its records, while the other list is saved', async () => {
    const own = hl('mine');
    const world = createWorld({ items: { orvel_highlights: JSON.stringify([own]) }, state: { highlights: [own] }, quota: 50_000 });
    const highlights = Array.from({ length: 400 }, (_, i) => hl(`h${i}`, { text: 'w'.repeat(200) }));
    const counts = await mergeOrvelBackup(doc({ highlights, bookmarks: [{ id: 'b1', page: 2 }] }), world.io);
    assert.deepEqual([counts.highlights, counts.bookmarks, counts.notStored], [0, 1, 400]);
    assert.deepEqual(new Set(counts.reasons), new Set(['Could not save your highlights: storage full, so the 400 highlights of the backup were not added']));
    // Taken back out of memory, so that the next save of the highlights succeeds.
    assert.deepEqual(world.state.highlights.map((r) => r.id), ['mine']);
    assert.deepEqual(world.json('orvel_highlights').map((r) => r.id), ['mine']);
    assert.deepEqual(world.json('orvel_bookmarks'), [{ id: 'b1', page: 2 }]);
  });

  it('tells when the store file could not take what the backup wrote', async () => {
    const world = createWorld({ storeFailure: 'no space left on device' });
    const counts = await mergeOrvelBackup(doc({ highlights: [hl('h1')], allTags: ['t'] }), world.io);
    assert.deepEqual([counts.highlights, counts.tags, counts.notStored], [0, 1, 2]);
    assert.deepEqual(counts.reasons, [
      'Could not save your highlights: no space left on device, so the 1 highlights of the backup were not added',
      'the labels, tags, settings and lists may not be kept: no space left on device',
    ]);
    assert.deepEqual(world.state.highlights, []);
  });

  it('stops at the tags when the stored tag list cannot be parsed, keeping what was merged before', async () => {
    const world = createWorld({ items: { orvel_all_tags: '{broken' } });
    await assert.rejects(mergeOrvelBackup(doc({ highlights: [hl('h1')], allTags: ['t'], settings: { theme: 'dark' } }), world.io), SyntaxError);
    assert.deepEqual(world.json('orvel_highlights').map((r) => r.id), ['h1']);
    assert.equal(world.io.getItem('orvel_theme'), null);
  });
});

describe('merging a cloud copy in sync mode', () => {
  // Changed here at 300, opened here last at 500 (on page 7 of 10).
  const localBook = libraryRecord('shared_pdf_100', { title: 'Here', folder: 'Mine', readStatus: 'reading', modifiedAt: 300, lastOpened: 500, lastPage: 7 });
  const entry = (fields) => ({ ...bookEntry(localBook), title: 'There', folder: 'Theirs', readStatus: 'read', lastPage: 2, totalPages: 12, ...fields });
  const HERE = ['Here', 'Mine', 'reading'];
  const THERE = ['There', 'Theirs', 'read'];
  // cloud: the entry's times; own: title, folder, status kept; progress: last opened, page, page count kept.
  const cases = [
    { name: 'an entry changed later there takes its own fields, the progress of the later opening here', cloud: { modifiedAt: 400, lastOpened: 100 }, own: THERE, progress: [500, 7, 10], modifiedAt: 400 },
    { name: 'an entry merely opened later there keeps the changes made here and takes its progress', cloud: { modifiedAt: 200, lastOpened: 900 }, own: HERE, progress: [900, 2, 12], modifiedAt: 300 },
    { name: 'an entry changed and opened later there takes both', cloud: { modifiedAt: 301, lastOpened: 501 }, own: THERE, progress: [501, 2, 12], modifiedAt: 301 },
    { name: 'the same change time and opening keep everything here', cloud: { modifiedAt: 300, lastOpened: 500 }, own: HERE, progress: [500, 7, 10], modifiedAt: 300 },
    { name: 'an old document without a change time is older than any change here', cloud: { modifiedAt: undefined, lastOpened: 900 }, own: HERE, progress: [900, 2, 12], modifiedAt: 300 },
    { name: 'a change time of the wrong type counts as none', cloud: { modifiedAt: '9999', lastOpened: null }, own: HERE, progress: [500, 7, 10], modifiedAt: 300 },
  ];
  cases.push(
    { name: 'an undated record here and an undated entry opened later there: the later opening decides', here: { modifiedAt: 0 }, cloud: { modifiedAt: undefined, lastOpened: 900 }, own: THERE, progress: [900, 2, 12], modifiedAt: 0 },
    { name: 'an undated record here and an undated entry opened earlier there keep the record', here: { modifiedAt: 0 }, cloud: { modifiedAt: 0, lastOpened: 100 }, own: HERE, progress: [500, 7, 10], modifiedAt: 0 },
  );
  for (const { name, here, cloud, own, progress, modifiedAt } of cases) {
    it(name, async () => {
      const world = createWorld({ records: [{ ...localBook, needsReopen: false, ...here }] });
      await mergeOrvelBackup(doc({ books: [entry({ ...cloud, needsReopen: true })] }), world.io, { mode: 'sync' });
      const record = world.store.get(localBook.id);
      assert.deepEqual([record.title, record.folder, record.readStatus], own);
      assert.deepEqual([record.lastOpened, record.lastPage, record.totalPages], progress);
      assert.equal(record.modifiedAt, modifiedAt);
      assert.equal(record.needsReopen, false);
    });
  }

  it('a new book from an old document carries no change time, so any change here wins later', async () => {
    const world = createWorld();
    const { modifiedAt, ...old } = bookEntry(libraryRecord('old_pdf_1', { modifiedAt: 50 }));
    await mergeOrvelBackup(doc({ books: [old, bookEntry(libraryRecord('new_pdf_2', { modifiedAt: 50 }))] }), world.io, { mode: 'sync' });
    assert.deepEqual([world.store.get('old_pdf_1').modifiedAt, world.store.get('new_pdf_2').modifiedAt], [0, 50]);
  });

  it('never adds back what was deleted here, and adds back nothing deleted elsewhere', async () => {
    const world = createWorld({
      records: [libraryRecord('again_pdf_3')],
      state: { highlights: [hl(1)], bookmarks: [], },
      items: { orvel_reading_list: '[]' },
      deleted: {
        highlights: ['number:2', 'string:2'], bookmarks: ['number:7'], books: ['gone_pdf_1', 'again_pdf_3'], saved: ['gutenberg:gb-9'],
      },
    });
    const counts = await mergeOrvelBackup(doc({
      books: [bookEntry(libraryRecord('gone_pdf_1')), bookEntry(libraryRecord('again_pdf_3', { title: 'Cloud' })), bookEntry(libraryRecord('kept_pdf_2'))],
      highlights: [hl(1), hl(2), hl('2'), hl(3)],
      bookmarks: [{ id: 7, page: 1 }, { id: 8, page: 1 }],
      readingList: [{ source: 'gutenberg', id: 'gb-9' }, { source: 'gutenberg', id: 'gb-10' }],
      fullTexts: { gone_pdf_1: 'old text', kept_pdf_2: 'kept text' },
    }), world.io, { mode: 'sync' });
    assert.deepEqual(world.state.highlights.map((h) => h.id), [1, 3]);
    assert.deepEqual(world.state.bookmarks.map((b) => b.id), [8]);
    assert.deepEqual([...world.store.keys()].sort(), ['again_pdf_3', 'kept_pdf_2']);
    assert.deepEqual(world.json('orvel_reading_list').map((item) => item.id), ['gb-10']);
    assert.deepEqual([...world.texts.keys()], ['kept_pdf_2']);
    assert.deepEqual([counts.books, counts.highlights, counts.bookmarks], [1, 1, 1]);
  });

  it('an explicit import brings back what was deleted here', async () => {
    const world = createWorld({ deleted: { highlights: ['number:2'], books: ['gone_pdf_1'] } });
    await mergeOrvelBackup(doc({ books: [bookEntry(libraryRecord('gone_pdf_1'))], highlights: [hl(2)] }), world.io);
    assert.deepEqual([world.state.highlights.map((h) => h.id), world.store.has('gone_pdf_1')], [[2], true]);
  });

  it('adds unknown books and both sides annotations', async () => {
    const world = createWorld({ records: [localBook], state: { highlights: [hl('mine')] } });
    const counts = await mergeOrvelBackup(doc({
      books: [bookEntry(libraryRecord('new_pdf_5'))], highlights: [hl('mine', { text: 'theirs' }), hl('other')],
    }), world.io, { mode: 'sync' });
    assert.equal(counts.books, 1);
    assert.deepEqual(world.state.highlights.map((h) => [h.id, h.text]), [['mine', 'text mine'], ['other', 'text other']]);
  });

  it('fills only the settings, labels and cached texts not stored here', async () => {
    const world = createWorld({ items: { orvel_theme: 'dark', orvel_hl_labels: JSON.stringify({ yellow: 'Mine' }) } });
    world.texts.set('known_pdf_1', 'local text');
    await mergeOrvelBackup(doc({
      settings: { theme: 'sepia', hlStyle: 'box' },
      hlLabels: { yellow: 'Theirs', teal: 'Teal there' },
      fullTexts: { known_pdf_1: 'cloud text', other_pdf_2: 'other text' },
    }), world.io, { mode: 'sync' });
    assert.equal(world.storage.get('orvel_theme'), 'dark');
    assert.equal(world.storage.get('orvel_hl_style'), 'box');
    assert.deepEqual([world.json('orvel_hl_labels').yellow, world.json('orvel_hl_labels').teal], ['Mine', 'Teal there']);
    assert.deepEqual([world.texts.get('known_pdf_1'), world.texts.get('other_pdf_2')], ['local text', 'other text']);
  });

  it('lets the document win on an explicit import, dated as a change made here', async () => {
    const world = createWorld({ records: [localBook], items: { orvel_theme: 'dark' } });
    await mergeOrvelBackup(doc({ books: [entry({ lastOpened: 100, modifiedAt: 100 })], settings: { theme: 'sepia' } }), world.io);
    assert.deepEqual([world.store.get(localBook.id).title, world.store.get(localBook.id).modifiedAt], ['There', 300]);
    assert.equal(world.storage.get('orvel_theme'), 'sepia');
  });
});
