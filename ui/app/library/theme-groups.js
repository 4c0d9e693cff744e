// The automatic theme group of a book without a folder, from the analysis engine's theme table.

import { THEME_SEEDS } from '../../lib/analysis/themes.js';
import { THEME_FOLDER_CLASS, assignBookTheme as themeOfRecord } from '../../lib/library/theme-groups.js';

export function assignBookTheme(record) {
  return themeOfRecord(record, THEME_SEEDS);
}

Object.assign(window, { assignBookTheme, THEME_FOLDER_CLASS });
