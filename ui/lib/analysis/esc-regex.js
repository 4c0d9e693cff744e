// A text made safe to place inside a regular expression, where it then matches only itself.
export function escRegex(text) {
  return String(text).replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
}
