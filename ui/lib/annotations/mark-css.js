// How a highlight mark looks: the four mark styles and the inline style text of a mark of each
// colour in each style, on text pages and PDF layers and inside EPUB documents.

import { HL_COLORS, colorKeyOf } from './highlight-records.js';

export const HL_STYLES = Object.freeze(['fill', 'line', 'over', 'box']);
export const DEFAULT_HL_STYLE = 'fill';
export const HL_STYLE_KEY = 'orvel_hl_style';

// Stronger than the page fills: inside a book the mark lies over the book's own styles.
export const HL_BG_EPUB_MAP = Object.freeze({
  yellow: 'rgba(240,208,128,0.5)',
  teal: 'rgba(126,205,192,0.5)',
  rose: 'rgba(232,154,170,0.5)',
  blue: 'rgba(122,175,216,0.5)',
});

// A stored style: anything but one of the four (nothing stored included) is "fill".
export function parseHlStyle(value) {
  return HL_STYLES.includes(value) ? value : DEFAULT_HL_STYLE;
}

function declarations(style, fill, border) {
  const tail = [['border-radius', '2px'], ['padding', '0 1px'], ['cursor', 'pointer']];
  switch (style) {
    case 'line':
      return [['background', 'transparent'], ['border-bottom', `2px solid ${border}`], ...tail];
    case 'over':
      return [['background', 'transparent'], ['border-top', `2px solid ${border}`], ...tail];
    case 'box':
      return [['background', 'transparent'], ['outline', `1.5px solid ${border}`], ['outline-offset', '1px'], ...tail];
    default:
      return [['background', fill], ['border-bottom', `1px solid ${border}`], ...tail];
  }
}

// Inside an EPUB document every declaration is important: the reader's theme makes the background
// of every element of the book transparent, and the mark must win over that.
export function buildMarkCSS(color, forEpub, style = DEFAULT_HL_STYLE) {
  const key = colorKeyOf(color);
  const fill = forEpub ? HL_BG_EPUB_MAP[key] : HL_COLORS[key].bg;
  const suffix = forEpub ? ' !important' : '';
  return declarations(parseHlStyle(style), fill, HL_COLORS[key].border)
    .map(([property, value]) => `${property}:${value}${suffix}`)
    .join(';');
}
