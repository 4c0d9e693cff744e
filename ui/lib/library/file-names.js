// File names of the host's paths, and display titles made from file names and EPUB item names:
// "the_great-gatsby.epub" → "The Great Gatsby".

// The last segment of a path. The host's paths are Linux paths, where only "/" separates folders:
// "\" is an ordinary character of a name ("notes\v2.pdf" is one file).
export function fileNameOfPath(path) {
  const text = String(path ?? '');
  return text.slice(text.lastIndexOf('/') + 1);
}

// Separators to spaces, and words run together in camel case or after a capitalised acronym apart.
function splitWords(text) {
  return text
    .replace(/[-_]+/g, ' ')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2');
}

// One space between words, no space at the ends, and each word (letters, digits, underscores)
// starting with a capital; the rest of each word is kept as it is.
function tidy(text) {
  return text
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/\w+/g, (word) => word.charAt(0).toUpperCase() + word.slice(1));
}

export function cleanFileName(name) {
  const stem = String(name ?? '').replace(/\.[^.]*$/, '');
  return tidy(splitWords(stem));
}

// An item name such as "chapter_01.xhtml": without its markup extension and without a trailing
// number that stands as a word of its own ("Chapter").
export function cleanChapterTitle(raw) {
  if (!raw) return '';
  const stem = String(raw).replace(/\.x?html?$/i, '');
  return tidy(splitWords(stem).replace(/\b\d+$/, ''));
}
