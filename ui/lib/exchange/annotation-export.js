// The open book's highlights, notes and bookmarks as a text to keep elsewhere: Markdown, plain text
// or CSV, and the names around it (the dialog's title, the download's name).

import { COLOR_KEYS } from '../annotations/highlight-records.js';

export const EXPORT_FORMATS = Object.freeze({
  md: { extension: 'md', type: 'text/plain' },
  txt: { extension: 'txt', type: 'text/plain' },
  csv: { extension: 'csv', type: 'text/csv' },
});

const isBlank = (value) => value === null || value === undefined || value === '';

// The records of the open book: those without a key count for every book, and every record counts
// while the open book has no key.
export function recordsOfBook(records, bookKey) {
  return (records ?? []).filter((record) => isBlank(record?.bookKey) || isBlank(bookKey) || record.bookKey === bookKey);
}

export function exportModalTitle(title) {
  const shown = title.length > 35 ? `${title.slice(0, 33)}…` : title;
  return `Export — ${shown}`;
}

export function exportFileName(title, format) {
  const stem = (title || 'annotations').replace(/[^A-Za-z0-9]/g, '-').toLowerCase();
  return `${stem}-annotations.${EXPORT_FORMATS[format].extension}`;
}

const hasNote = (record) => typeof record.note === 'string' && record.note.trim() !== '';
const tagsOf = (record) => (Array.isArray(record.tags) ? record.tags.filter((tag) => !isBlank(tag)) : []);

// `book`: { title, highlights, bookmarks, nlp, labels }; `formatDate` (time stamp) and `formatNumber`
// (count) give the user's locale.
export function buildExportText(format, book, { formatDate, formatNumber }) {
  const context = { ...book, categoryOf: (color) => book.labels?.[color] || color, formatDate, formatNumber };
  if (format === 'csv') return csvText(context);
  return (format === 'txt' ? plainText(context) : markdownText(context)).join('\n');
}

const percentOf = (share) => `${(Number(share) * 100).toFixed(1)}%`;

// The four colours in their fixed order, each with its highlights in stored order; other colours
// are left out.
function colourGroups(highlights) {
  return COLOR_KEYS.map((color) => [color, highlights.filter((record) => record.color === color)])
    .filter(([, records]) => records.length > 0);
}

// Every line of a quoted passage keeps the quote mark, so a multi-line passage stays one quote.
const quoted = (text) => String(text ?? '').split(/\r\n|\r|\n/).map((line) => `> ${line}`);

function markdownText({ title, highlights, bookmarks, nlp, categoryOf, formatDate, formatNumber }) {
  const lines = [`# ${title} — Annotations`, ''];
  if (nlp) {
    lines.push('## Reading statistics', '| Metric | Value |', '|---|---|',
      `| Words | ${formatNumber(nlp.totalTokens)} |`, `| Unique words | ${formatNumber(nlp.uniqueWords)} |`,
      `| Lexical density | ${percentOf(nlp.ld)} |`, `| Type-token ratio | ${nlp.ttr} |`, `| Grade level | ${nlp.fkGrade} |`, '');
  }
  if (highlights.length > 0) {
    lines.push('## Highlights & Notes', '');
    for (const [color, records] of colourGroups(highlights)) {
      lines.push(`### ${categoryOf(color)}`, '');
      for (const record of records) {
        const tags = tagsOf(record);
        lines.push(...quoted(record.text), '> ', `> *p.${record.page} · ${formatDate(record.ts)}${tags.length ? ` · ${tags.join(', ')}` : ''}*`);
        if (hasNote(record)) lines.push('> ', ...quoted(`📝 ${record.note}`));
        lines.push('');
      }
    }
  }
  if (bookmarks.length > 0) {
    lines.push('## Bookmarks', '');
    for (const bookmark of bookmarks) lines.push(`- **p.${bookmark.page}** — ${bookmark.label ?? ''}`);
  }
  return lines;
}

function plainText({ title, highlights, bookmarks, nlp, categoryOf, formatDate, formatNumber }) {
  const lines = [`${title} — Annotations`, '='.repeat(title.length + 15), ''];
  if (nlp) {
    lines.push('READING STATISTICS', `  Words: ${formatNumber(nlp.totalTokens)}  |  Unique: ${formatNumber(nlp.uniqueWords)}`,
      `  Grade level: ${nlp.fkGrade}  |  Lexical density: ${percentOf(nlp.ld)}`, '');
  }
  if (highlights.length > 0) {
    lines.push('HIGHLIGHTS & NOTES', '');
    for (const [color, records] of colourGroups(highlights)) {
      const category = categoryOf(color);
      lines.push(`— ${category.toUpperCase()} —`, '');
      for (const record of records) {
        const tags = tagsOf(record);
        lines.push(`"${record.text}"`, `  p.${record.page} · ${category} · ${formatDate(record.ts)}${tags.length ? ` · ${tags.join(', ')}` : ''}`);
        if (hasNote(record)) lines.push(`  Note: ${record.note}`);
        lines.push('');
      }
    }
  }
  if (bookmarks.length > 0) {
    lines.push('BOOKMARKS', '');
    for (const bookmark of bookmarks) lines.push(`  p.${bookmark.page} — ${bookmark.label ?? ''}`);
  }
  return lines;
}

// A spreadsheet runs a cell that starts with one of these as a formula: such a value gets a leading
// apostrophe, which the spreadsheet shows as text.
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvField(value) {
  let text = isBlank(value) ? '' : String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, '""')}"`;
}

const csvPage = (page) => (Number.isFinite(Number(page)) && !isBlank(page) ? String(Number(page)) : '');

function csvText({ highlights, bookmarks, categoryOf, formatDate }) {
  const rows = ['Type,Category,Page,Text,Note,Tags,Date'];
  for (const record of highlights) {
    rows.push(['Highlight', csvField(categoryOf(record.color)), csvPage(record.page), csvField(record.text),
      csvField(record.note), csvField(tagsOf(record).join('; ')), csvField(record.ts ? formatDate(record.ts) : '')].join(','));
  }
  for (const bookmark of bookmarks) rows.push(['Bookmark', '', csvPage(bookmark.page), csvField(bookmark.label), '', '', ''].join(','));
  return rows.map((row) => `${row}\n`).join('');
}
