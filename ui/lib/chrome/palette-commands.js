// The command palette's commands, as data. Each names the operation it runs (call, with its args) or
// one of the palette's own actions (named), and when it is offered (when):
//   book: a book is open; text: the book has text; pdf: the book is a PDF; library: the book is in
//   the library; highlights: a book is open and some highlight exists (of any book); always.
// An argument { swatch | fontOption | panelTab: n } stands for the n-th such element of the page.
// Commands whose operations are not installed are not offered.

export const NAMED_ACTIONS = {
  promptPage: ['goToPage'],
  openSearch: ['openSearch'],
  openTOC: ['toggleSidebar'],
  editHlLabels: ['openHlLabelEditor'],
};

const HIGHLIGHT_ROWS = [
  { color: 'yellow', sub: 'Gold \u2014 key ideas and main concepts', shortcut: '\u2318\u21e7H' },
  { color: 'teal', sub: 'Teal \u2014 evidence and supporting facts', shortcut: '' },
  { color: 'rose', sub: 'Rose \u2014 questions and uncertainties', shortcut: '' },
  { color: 'blue', sub: 'Blue \u2014 vocabulary and definitions', shortcut: '' },
];

const row = (group, icon, label, sub, shortcut, action, when) => ({ group, icon, label, sub, shortcut, action, when });
const call = (name, ...args) => ({ call: name, args });
const named = (name) => ({ named: name });
// Sharing a built text takes two operations: the text's builder and the sharer.
const share = (target, builder, ...kind) => ({ call: 'doShare', args: [target, { built: builder, args: kind }] });

export function paletteCommandTable(labels) {
  return [
    row('Navigate', 'nav', 'Previous page', 'Go to previous page', '\u2190', call('prevPage'), 'book'),
    row('Navigate', 'nav', 'Next page', 'Go to next page', '\u2192', call('nextPage'), 'book'),
    row('Navigate', 'nav', 'Go to page\u2026', 'Jump to a specific page', '', named('promptPage'), 'book'),
    row('Navigate', 'bm', 'Add bookmark', 'Bookmark this page', '\u2318B', call('addBookmark'), 'book'),
    row('Navigate', 'search', 'Search in book', 'Find text in the current document', '\u2318F', named('openSearch'), 'book'),
    row('Navigate', 'toc', 'Table of contents', 'Open the TOC sidebar', '', named('openTOC'), 'book'),
    row('View', 'view', 'Reading mode', 'Distraction-free full-screen', '', call('toggleReadingMode'), 'always'),
    row('View', 'view', 'Toggle sidebar', 'Show or hide table of contents', '', call('toggleSidebar'), 'always'),
    row('View', 'view', 'Toggle analysis', 'Show or hide insights panel', '', call('togglePanel'), 'always'),
    row('View', 'voice', 'Read aloud', 'Open text-to-speech controls', '', call('toggleTTSBar'), 'book'),
    row('View', 'lib', 'Library', 'Browse your saved books', '', call('toggleLibrary'), 'always'),
    row('Appearance', 'theme', 'Theme: Light', 'Warm paper background', '', call('setTheme', 'light', { swatch: 0 }), 'always'),
    row('Appearance', 'theme', 'Theme: Sepia', 'Warm tinted background', '', call('setTheme', 'sepia', { swatch: 1 }), 'always'),
    row('Appearance', 'theme', 'Theme: Dark', 'Dark background', '', call('setTheme', 'dark', { swatch: 2 }), 'always'),
    row('Appearance', 'font', 'Font: Lora', 'Elegant serif', '', call('setFont', 'Lora', { fontOption: 0 }), 'always'),
    row('Appearance', 'font', 'Font: Georgia', 'Classic serif', '', call('setFont', 'Georgia', { fontOption: 1 }), 'always'),
    row('Appearance', 'font', 'Font: IBM Plex', 'Clean humanist sans', '', call('setFont', 'IBM Plex Sans', { fontOption: 2 }), 'always'),
    row('Appearance', 'nav', 'Zoom in', 'Increase text size', '\u2318+', call('zoomIn'), 'book'),
    row('Appearance', 'nav', 'Zoom out', 'Decrease text size', '\u2318\u2212', call('zoomOut'), 'book'),
    row('Appearance', 'nav', 'Fit to width', 'Zoom PDF to fill reader', '', call('fitWidth'), 'pdf'),
    row('Analysis', 'chart', 'Overview', 'Word count, readability, POS', '', call('switchPTab', 'overview', { panelTab: 0 }), 'text'),
    row('Analysis', 'chart', 'Themes', 'Semantic theme clusters', '', call('switchPTab', 'themes', { panelTab: 1 }), 'text'),
    row('Analysis', 'chart', 'Words & keywords', 'Top keywords and sparklines', '', call('switchPTab', 'words', { panelTab: 2 }), 'text'),
    row('Analysis', 'note', 'Notes & highlights', 'Your marks and annotations', '', call('switchPTab', 'notes', { panelTab: 4 }), 'text'),
    row('Analysis', 'chart', 'Re-run analysis', 'Reprocess the current document', '', call('refreshAnalysis'), 'text'),
    ...HIGHLIGHT_ROWS.map(({ color, sub, shortcut }) => row('Highlight', `hl-${color}`, String(labels[color] ?? ''), sub, shortcut, call('highlight', color), 'book')),
    row('Highlight', 'note', 'Add note', 'Attach a note to your selection', '\u2318\u21e7N', call('addNote'), 'book'),
    row('Highlight', 'bm', 'Add bookmark', 'Bookmark current page', '\u2318B', call('addBookmark'), 'book'),
    row('Highlight', 'note', 'Rename highlight colours', 'Customise your four highlight labels', '', named('editHlLabels'), 'always'),
    row('File', 'open', 'Open file', 'Load a PDF, EPUB, TXT or DOCX', '', call('openFileFromButton'), 'always'),
    row('File', 'lib', 'Save to library', 'Add current book to your library', '', call('saveCurrentToLib'), 'book'),
    row('File', 'export', 'Export annotations', 'Save highlights and notes', '', call('openExport'), 'book'),
    row('File', 'open', 'Print', 'Print this book', '\u2318P', call('printBook'), 'book'),
    row('File', 'dl', 'Download file', 'Re-download the current file', '', call('downloadCurrentFile'), 'library'),
    row('File', 'export', 'Backup & restore (.orvel)', 'Export or import all your data', '', call('openOrvelBackup'), 'always'),
    row('File', 'note', 'Help & format guide', 'Upgrade guide, shortcuts, .orvel format', '', call('openOrvelHelp'), 'always'),
    row('Share', 'share', 'Share reading progress', 'Post how far through you are', '', share('x', 'buildShareText', 'progress'), 'book'),
    row('Share', 'share', 'Share a highlight', 'Post your best saved highlight', '', call('openShareModal'), 'highlights'),
    row('Share', 'share', 'Share current page quote', 'Post a sentence from where you are now', '', share('x', 'buildShareText', 'quote'), 'book'),
    row('Share', 'share', 'Share book stats', 'Word count, grade level, read time', '', share('copy', 'buildShareText', 'stats'), 'book'),
    row('Share', 'share', 'Share Orvel Reader (app)', 'Tell someone about this reader', '', share('copy', 'buildAppShareText'), 'always'),
    row('Share', 'share', 'Open full share options', 'Choose what to share and where', '', call('openShareModal'), 'book'),
  ];
}

// The operations a command needs installed.
export function operationsOf(action) {
  if (action.named) return NAMED_ACTIONS[action.named];
  const built = action.args.filter((arg) => arg && typeof arg === 'object' && arg.built).map((arg) => arg.built);
  return [action.call, ...built];
}

// book: { fileName, fullText, fileType, libId, highlightCount }
function offeredNow(when, book) {
  const open = Boolean(book.fileName);
  switch (when) {
    case 'always': return true;
    case 'book': return open;
    case 'text': return Boolean(book.fullText);
    case 'pdf': return book.fileType === 'pdf';
    case 'library': return Boolean(book.libId);
    case 'highlights': return open && book.highlightCount > 0;
    default: return false;
  }
}

// The table with each command's show decided: offered in the book's situation and installed.
export function paletteCommands({ book, labels, installed }) {
  return paletteCommandTable(labels).map(({ when, ...command }) => ({
    ...command,
    show: offeredNow(when, book) && operationsOf(command.action).every((name) => installed(name)),
  }));
}
