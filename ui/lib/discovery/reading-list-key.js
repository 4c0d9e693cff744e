// Two Saved-list items with the same key are the same item.

export const READING_LIST_KEY = 'orvel_reading_list';
const KEY_ID_LENGTH = 200;

export function readlistKey(item) {
  const first = ['id', 'url', 'absUrl', 'pdfUrl', 'title'].map((field) => item?.[field]).find((value) => value !== undefined && value !== null && value !== '');
  return `${item?.source ?? ''}:${String(first ?? '').slice(0, KEY_ID_LENGTH)}`;
}
