// The pages of a comic archive: its image entries in natural order of their names ("page2.jpg"
// before "page10.jpg"). Folders, other files, the metadata folders some archivers add and hidden
// files ("._001.jpg", ".DS_Store") are not pages.

const IMAGE_NAME = /\.(jpe?g|png|gif|webp|avif)$/i;
const IMAGE_TYPES = { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', webp: 'image/webp', avif: 'image/avif' };

export function isComicPage({ name, dir }) {
  if (dir || !IMAGE_NAME.test(name)) return false;
  const parts = String(name).split('/');
  return !parts.includes('__MACOSX') && !parts.at(-1).startsWith('.');
}

const naturalOrder = new Intl.Collator(undefined, { numeric: true });

// [{ name, dir }] → the names of the pages, in page order.
export function comicPageNames(entries) {
  return entries.filter(isComicPage).map(({ name }) => name).sort(naturalOrder.compare);
}

export function imageType(name) {
  return IMAGE_TYPES[IMAGE_NAME.exec(name)?.[1].toLowerCase()] ?? '';
}
