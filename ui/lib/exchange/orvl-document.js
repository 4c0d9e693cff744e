// The shareable bundle of one book as it is written: which of the reader's records go in, the
// manifest, the three JSON documents, the readable summary, the archive's entry order and the
// download name. The ZIP library (JSZip) is passed in.

export const ORVL_FORMAT_VERSION = 1;
export const ORVL_EXPORTED_BY = 'Orvel Reader v1';
const ANNOTATIONS_EXPORTED_BY = 'Orvel Reader';
const TOP_WORDS_KEPT = 100;
const DOWNLOAD_NAME_LENGTH = 40;
const WORDS_PER_MINUTE = 250;
export const ORVL_DEFLATE_LEVEL = 6;

// The analysis figures a bundle carries, in their order.
const NLP_FIELDS = ['totalTokens', 'uniqueWords', 'sentences', 'ttr', 'ld', 'fkGrade', 'fleschEase', 'hapax', 'themes', 'focusAreas', 'entities', 'topWords', 'chapterNLP'];

export const bookEntryName = (fileType) => `book.${fileType || 'epub'}`;

// Every key the open book's records may carry: its key now, its library id and content hash (older
// records carry one or the other), and its book id. Empty values name no book.
export function bookKeysOf({ currentKey, libId, contentHash, bookId }) {
  return new Set([currentKey, libId, contentHash, bookId].filter((key) => typeof key === 'string' && key !== ''));
}

const hasNoBookKey = (record) => record.bookKey === null || record.bookKey === undefined || record.bookKey === '';

// The records of the open book. A record without a book key may belong to any book: it stays home.
export function recordsOfBook(records, keys) {
  return (records ?? []).filter((record) => record && typeof record === 'object' && !hasNoBookKey(record) && keys.has(record.bookKey));
}

function analysisSubset(nlp) {
  if (!nlp) return null;
  const subset = {};
  for (const field of NLP_FIELDS) subset[field] = nlp[field];
  if (Array.isArray(subset.topWords)) subset.topWords = subset.topWords.slice(0, TOP_WORDS_KEPT);
  return subset;
}

// book: { title, fileName, fileType, byteLength, contentHash, totalPages, currentPage, nlp,
// chapterTexts }; the highlights and bookmarks chosen; hlLabels and hlStyle in force; subjects.
export function buildOrvlDocuments({ book, highlights, bookmarks, hlLabels, hlStyle, subjects, now }) {
  const exportedAt = now.toISOString();
  const manifest = {
    _orvl: true,
    version: ORVL_FORMAT_VERSION,
    title: book.title,
    fileName: book.fileName,
    fileType: book.fileType,
    fileSize: book.byteLength,
    contentHash: book.contentHash || null,
    wordCount: book.nlp?.totalTokens || 0,
    totalPages: book.totalPages || 0,
    lastPage: book.currentPage || 1,
    exportedAt,
    exportedBy: ORVL_EXPORTED_BY,
    highlights: highlights.length,
    bookmarks: bookmarks.length,
    subjects,
  };
  const annotations = { version: 1, highlights, bookmarks, hlLabels, hlStyle, exportedAt, exportedBy: ANNOTATIONS_EXPORTED_BY };
  const analysis = {
    version: 1,
    nlp: analysisSubset(book.nlp),
    chapterTexts: (book.chapterTexts ?? []).map(({ title, href }) => ({ title, href })),
    exportedAt,
  };
  return { manifest, annotations, analysis, subjects: { subjects } };
}

function highlightBlocks(highlights, hlLabels) {
  const byColour = new Map();
  for (const record of highlights) {
    if (!byColour.has(record.color)) byColour.set(record.color, []);
    byColour.get(record.color).push(record);
  }
  const blocks = ['## Highlights'];
  for (const [colour, records] of byColour) {
    const lines = [`### ${hlLabels?.[colour] || colour}`];
    for (const record of records) {
      lines.push('', `> ${record.text}`);
      if (record.note) lines.push(`*Note: ${record.note}*`);
      lines.push(`— p.${record.page}`);
    }
    blocks.push(lines.join('\n'));
  }
  return blocks;
}

// The readable summary. localDate: the export's date as the user's locale writes it.
export function buildOrvlReadme({ manifest, annotations, analysis, localDate }) {
  const words = manifest.wordCount;
  const info = ['## Book info', `- File: ${manifest.fileName}`, `- Words: ${words.toLocaleString()}`];
  if (words !== 0) info.push(`- Reading time: ~${Math.round(words / WORDS_PER_MINUTE)} minutes`);
  const grade = analysis.nlp?.fkGrade;
  if (grade) info.push(`- Reading level: Grade ${grade}`);

  const blocks = [
    `# ${manifest.title}\n**Exported from Orvel Reader** on ${localDate}`,
    info.join('\n'),
    `## Annotations\n- Highlights: ${manifest.highlights}\n- Bookmarks: ${manifest.bookmarks}`,
  ];
  if (annotations.highlights.length > 0) blocks.push(...highlightBlocks(annotations.highlights, annotations.hlLabels));
  const themes = analysis.nlp?.themes;
  if (Array.isArray(themes) && themes.length > 0) {
    blocks.push(['## Themes', ...themes.map((item) => `- **${item.theme}** (${Math.round(item.strength * 100)}%)`)].join('\n'));
  }
  if (manifest.subjects.length > 0) blocks.push(`## Subjects\n${manifest.subjects.join(' · ')}`);
  return `${blocks.join('\n\n')}\n`;
}

const asJson = (value) => JSON.stringify(value, null, 2);

// The archive's entries in their order; the book's bytes go in as they are.
export function orvlEntries(documents, bookBytes, readme) {
  return [
    [bookEntryName(documents.manifest.fileType), bookBytes],
    ['annotations.json', asJson(documents.annotations)],
    ['analysis.json', asJson(documents.analysis)],
    ['subjects.json', asJson(documents.subjects)],
    ['manifest.json', asJson(documents.manifest)],
    ['README.md', readme],
  ];
}

// Answers the archive's bytes.
export function writeOrvlArchive(JSZip, entries) {
  const zip = new JSZip();
  for (const [name, content] of entries) zip.file(name, content);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: ORVL_DEFLATE_LEVEL } });
}

// A-Z, a-z and 0-9 kept, everything else a hyphen, lower case, 40 characters at most.
export function orvlDownloadName(title) {
  const stem = String(title ?? '').replace(/[^A-Za-z0-9]/g, '-').toLowerCase().slice(0, DOWNLOAD_NAME_LENGTH);
  return `${stem || 'book'}.orvl`;
}

export const ORVL_TEXTS = Object.freeze({
  openFirst: 'Open a book first',
  noFileData: 'File data not available — re-open the book to export',
  building: 'Building .orvl bundle…',
  noBytes: 'Book file not available — use "Save file" storage mode, or re-open the book before exporting',
  exported: (name, bytes) => `Exported ${name} (${Math.round(bytes / 1024)}KB) ✓`,
  exportFailed: (message) => `Export failed: ${message}`,
});
