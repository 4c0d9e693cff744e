// The Saved list's pure steps: toggling an item by its key, the badge, and the order it is drawn in.
import { readlistKey } from './reading-list-key.js';

// Answers the new list and whether the item is now in it.
export function toggleInList(list, item, now) {
  const key = readlistKey(item);
  const without = list.filter((saved) => readlistKey(saved) !== key);
  if (without.length !== list.length) return { list: without, saved: false };
  return { list: [...list, { ...item, savedAt: now }], saved: true };
}

export function badgeText(savedCount, wantCount) {
  const total = savedCount + wantCount;
  return total > 0 ? String(total) : '';
}

export const newestFirst = (list) => [...list].sort((a, b) => (Number(b.savedAt) || 0) - (Number(a.savedAt) || 0));

export const SOURCE_NAMES = { arxiv: 'arXiv', openalex: 'OpenAlex', gutenberg: 'Gutenberg' };

// The address "Open" uses for a saved item.
export function savedItemAddress(item) {
  return ['pdfUrl', 'url', 'absUrl', 'epubUrl'].map((field) => item?.[field]).find((value) => typeof value === 'string' && value) ?? '';
}
