// The kinds of book the reader opens: which file names are which type, which loader opens each, and
// in which of the three reader modes it is shown.

// Exactly 200 MiB still opens; one byte more is refused.
export const MAX_BOOK_BYTES = 200 * 1024 * 1024;

// type → the loader's global name, the reader mode it shows and the format's name for the user.
// A bundle's mode is that of the book inside it.
export const BOOK_TYPES = Object.freeze({
  pdf: { loader: 'loadPDF', mode: 'pdf', label: 'PDF' },
  epub: { loader: 'loadEPUB', mode: 'epub', label: 'EPUB' },
  txt: { loader: 'loadTXT', mode: 'txt', label: 'TXT' },
  docx: { loader: 'loadDOCX', mode: 'txt', label: 'DOCX' },
  mobi: { loader: 'loadMOBI', mode: 'txt', label: 'MOBI' },
  fb2: { loader: 'loadFB2', mode: 'txt', label: 'FB2' },
  cbz: { loader: 'loadCBZ', mode: 'txt', label: 'CBZ' },
  html: { loader: 'loadHTMLBook', mode: 'txt', label: 'HTML' },
  md: { loader: 'loadMarkdown', mode: 'txt', label: 'Markdown' },
  orvl: { loader: 'loadOrvlBundle', mode: null, label: '.orvl bundle' },
});

const EXTENSION_TYPES = Object.freeze({
  pdf: 'pdf',
  epub: 'epub',
  txt: 'txt',
  doc: 'docx',
  docx: 'docx',
  mobi: 'mobi',
  azw: 'mobi',
  azw3: 'mobi',
  fb2: 'fb2',
  cbz: 'cbz',
  html: 'html',
  htm: 'html',
  md: 'md',
  orvl: 'orvl',
});

// Shown as numbered text pages and treated alike by every page, zoom, search and paint operation.
export const TEXT_PAGE_TYPES = Object.freeze(['txt', 'docx', 'mobi', 'fb2']);

// The page's own file input (no bundles, no backups).
export const FILE_INPUT_ACCEPT = '.pdf,.epub,.txt,.doc,.docx,.mobi,.azw,.azw3,.fb2,.cbz,.html,.htm,.md';

// The native open dialog's filter: every extension the host takes from the command line. A backup
// passes it and is then refused as a book.
export const PICKER_EXTENSIONS = Object.freeze(['pdf', 'epub', 'txt', 'doc', 'docx', 'mobi', 'azw', 'azw3', 'fb2', 'cbz', 'html', 'htm', 'md', 'orvl', 'orvel']);

// The extension is what follows the last "." when it is made of ASCII letters, digits and
// underscores only; any case. No extension, or one not in the table, gives null.
export function getFileType(name) {
  const match = /\.(\w+)$/.exec(String(name ?? ''));
  if (!match) return null;
  const extension = match[1].toLowerCase();
  return Object.hasOwn(EXTENSION_TYPES, extension) ? EXTENSION_TYPES[extension] : null;
}

export function isTextPageType(type) {
  return TEXT_PAGE_TYPES.includes(type);
}

// ".mobi, .azw,,azw3" → ["mobi", "azw", "azw3"]: the extensions of a format button for the dialog.
export function extensionList(exts) {
  return String(exts ?? '')
    .split(',')
    .map((item) => item.trim().replace(/^\./, ''))
    .filter(Boolean);
}
