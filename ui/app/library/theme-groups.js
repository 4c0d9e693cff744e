// The folder list and theme groups as the library view reads them. The theme table belongs to the
// analysis engine, which installs it as THEME_SEEDS; until it is there every book falls back to its
// group by file type.

import { THEME_FOLDER_CLASS, assignBookTheme as themeOfRecord, parseFolderList } from '../../lib/library/theme-groups.js';

const FOLDERS_KEY = 'orvel_folders';

export function getFolderList() {
  try {
    return parseFolderList(window.localStorage.getItem(FOLDERS_KEY));
  } catch {
    return [];
  }
}

export function assignBookTheme(record) {
  return themeOfRecord(record, window.THEME_SEEDS);
}

Object.assign(window, { getFolderList, assignBookTheme, THEME_FOLDER_CLASS });
