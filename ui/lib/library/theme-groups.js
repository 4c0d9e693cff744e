// The read-only side of the library's arrangement: the user's folder list as stored, the automatic
// theme group of a book without a folder, and the colour class of a section header.

import { UNCATEGORISED } from './library-view.js';

export const THEME_FOLDER_CLASS = Object.freeze({
  'War & Conflict': 'lib-folder-war',
  'Love & Desire': 'lib-folder-love',
  'Nature & Environment': 'lib-folder-nature',
  'Death & Mortality': 'lib-folder-death',
  'Power & Authority': 'lib-folder-power',
  'Religion & Faith': 'lib-folder-faith',
  'Society & Class': 'lib-folder-society',
  'Fear & Anxiety': 'lib-folder-fear',
  'Knowledge & Truth': 'lib-folder-death',
  'Freedom & Oppression': 'lib-folder-power',
  'Identity & Self': 'lib-folder-society',
  'Time & Memory': 'lib-folder-nature',
  'Technology & Progress': 'lib-folder-other',
  'Family & Kinship': 'lib-folder-love',
});

export function folderClass(name) {
  return Object.hasOwn(THEME_FOLDER_CLASS, name) ? THEME_FOLDER_CLASS[name] : 'lib-folder-other';
}

const FALLBACK_GROUPS = { epub: 'Fiction & Literature', pdf: 'Documents & Research' };

// The stored folder list; a missing, unreadable or malformed value (a backup may carry anything) is
// an empty list, and entries that are not names are left out.
export function parseFolderList(text) {
  try {
    const list = JSON.parse(text ?? '[]');
    return Array.isArray(list) ? list.filter((name) => typeof name === 'string' && name !== '') : [];
  } catch {
    return [];
  }
}

// The theme table as [name, seed words] pairs, in its order: given as an object of name to words,
// or as a list of pairs or of { theme | name, seeds | words } records.
function themeEntries(seeds) {
  if (!seeds) return [];
  if (!Array.isArray(seeds)) return Object.entries(seeds);
  return seeds.map((entry) => (Array.isArray(entry) ? entry : [entry?.theme ?? entry?.name, entry?.seeds ?? entry?.words]));
}

// The theme whose seed words occur most among the tokens of the book's title and file name (each
// seed counted once; the earlier theme wins a tie); without any seed word, a group by file type.
export function assignBookTheme(record, seeds) {
  const text = `${record?.title ?? ''} ${record?.name ?? ''}`.toLowerCase();
  const tokens = new Set(text.split(/[^a-z0-9_]+/).filter(Boolean));
  let best = null;
  let bestScore = 0;
  for (const [theme, words] of themeEntries(seeds)) {
    if (typeof theme !== 'string' || !Array.isArray(words)) continue;
    const score = new Set(words.filter((word) => tokens.has(word))).size;
    if (score > bestScore) {
      best = theme;
      bestScore = score;
    }
  }
  return best ?? FALLBACK_GROUPS[record?.fileType] ?? UNCATEGORISED;
}
