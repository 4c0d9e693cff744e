// The themes in the order the menu's Appearance entry steps through them. The root element's
// data-theme names the current one; empty means light.

export const THEME_CYCLE = ['light', 'sepia', 'dark'];

const themeOf = (attribute) => attribute || 'light';

// A theme outside the cycle steps to its start.
export function nextTheme(attribute) {
  const index = THEME_CYCLE.indexOf(themeOf(attribute));
  return THEME_CYCLE[(index + 1) % THEME_CYCLE.length];
}

export function themeLabel(attribute) {
  const theme = themeOf(attribute);
  return `Theme: ${theme.charAt(0).toUpperCase()}${theme.slice(1)}`;
}
