// What a typography slider's value becomes: the number kept within the range the program allows
// (the same table that reading the stored settings uses), the text stored and the label shown.

import { NUMBER_SETTINGS, parseNumberSetting } from '../chrome/typography.js';

const LABELS = Object.freeze({
  fontSize: (value) => `${value}px`,
  lineHeight: (value) => value.toFixed(1),
  maxWidth: (value) => `${value}px`,
});

// A number or a slider's text for the named setting → { value, stored, label }, or null for a value
// that holds no number (which changes nothing).
export function numberSettingChange(name, value) {
  const range = NUMBER_SETTINGS[name];
  if (!range || (typeof value !== 'number' && typeof value !== 'string')) return null;
  const number = parseNumberSetting(String(value), range);
  if (number === null) return null;
  return { value: number, stored: String(number), label: LABELS[name](number) };
}
