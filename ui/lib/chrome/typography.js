// The reader's typography and colour themes: the values the program offers, and the reading of the
// stored settings, which are checked before they reach the page (a stored value may come from an
// older version, a backup or a hand-edited settings file).

export const THEMES = Object.freeze(['light', 'sepia', 'dark']);
export const FONT_FAMILIES = Object.freeze(['Lora', 'Georgia', 'IBM Plex Sans', 'monospace']);

export const DEFAULT_THEME = 'light';
export const DEFAULT_FONT_FAMILY = 'Lora';

// The widest range the program itself can set: the size slider offers 12 to 26, the zoom commands
// go from 11 to 28.
export const NUMBER_SETTINGS = Object.freeze({
  fontSize: Object.freeze({ key: 'orvel_font_size', min: 11, max: 28, fallback: 17 }),
  lineHeight: Object.freeze({ key: 'orvel_line_height', min: 1.3, max: 2.2, fallback: 1.7 }),
  maxWidth: Object.freeze({ key: 'orvel_max_width', min: 480, max: 900, fallback: 680 }),
});

export const SETTING_KEYS = Object.freeze({
  highlights: 'orvel_highlights',
  bookmarks: 'orvel_bookmarks',
  fontFamily: 'orvel_font_family',
  theme: 'orvel_theme',
});

// The value of the root element's data-theme attribute for a theme.
export function themeAttribute(theme) {
  return theme === DEFAULT_THEME ? '' : theme;
}

// A font family or theme from anywhere (a setter, the palette, a stored key): one the program offers,
// else the default.
export function cleanFontFamily(value) {
  return FONT_FAMILIES.includes(value) ? value : DEFAULT_FONT_FAMILY;
}

export function cleanTheme(value) {
  return THEMES.includes(value) ? value : DEFAULT_THEME;
}

// A stored number: the leading decimal number of the text, kept within its range; null when the
// text holds no number.
export function parseNumberSetting(text, { min, max }) {
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(max, Math.max(min, value));
}

function isRecord(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A stored list of annotation records: null unless the text is a JSON array; entries that are not
// records are dropped.
export function parseRecordList(text) {
  const value = JSON.parse(text);
  return Array.isArray(value) ? value.filter(isRecord) : null;
}

// Reads the persisted annotations and view settings through getItem (local storage's, or a stand-in)
// and answers only what was stored: a missing or empty key is absent from the answer, a key that
// cannot be read or parsed too; an unknown theme or font family answers the default. Each key is
// read in its own guard, so one bad value spoils nothing else.
export function readPersisted(getItem) {
  const found = {};
  const read = (key, take) => {
    try {
      const text = getItem(key);
      if (text === null || text === undefined || text === '') return;
      const value = take(String(text));
      if (value !== null) return value;
    } catch {
      // An unreadable or unparsable value keeps whatever the caller holds.
    }
    return undefined;
  };
  const assign = (field, value) => {
    if (value !== undefined) found[field] = value;
  };

  assign('highlights', read(SETTING_KEYS.highlights, parseRecordList));
  assign('bookmarks', read(SETTING_KEYS.bookmarks, parseRecordList));
  assign('fontSize', read(NUMBER_SETTINGS.fontSize.key, (t) => parseNumberSetting(t, NUMBER_SETTINGS.fontSize)));
  assign('fontFamily', read(SETTING_KEYS.fontFamily, cleanFontFamily));
  assign('lineHeight', read(NUMBER_SETTINGS.lineHeight.key, (t) => parseNumberSetting(t, NUMBER_SETTINGS.lineHeight)));
  assign('maxWidth', read(NUMBER_SETTINGS.maxWidth.key, (t) => parseNumberSetting(t, NUMBER_SETTINGS.maxWidth)));
  assign('theme', read(SETTING_KEYS.theme, cleanTheme));
  return found;
}
