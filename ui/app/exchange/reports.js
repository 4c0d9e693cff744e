// The two library reports as PDF downloads: reading progress with the themes of the books read, and
// the highlights with the depth of each book's annotation.

import {
  annotationFigures, categoryShares, colourMix, coverBlockOf, depthLabel, longDate, plural, rankBooks, readFraction,
  readingFigures, shortDate, themeScores, topTags,
} from '../../lib/exchange/report-figures.js';
import { COLOR_KEYS } from '../../lib/annotations/highlight-records.js';
import { tokenize } from '../../lib/chrome/tokenize.js';
import { lemmatize } from '../../lib/analysis/lemmatize.js';
import { extractThemes } from '../../lib/analysis/themes.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { readStoredJson } from '../../lib/chrome/stored-json.js';
import { callFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { offerDownload } from '../chrome/download.js';
import { state } from '../chrome/state-record.js';
import { createPdfPen, ensureJsPDF, facesFor } from './pdf-kit.js';
import { REPORT_RGB, pdfBar, pdfFigures, pdfFooters, pdfHeader, pdfNewPage, pdfSection } from './report-pages.js';

export const THEME_RGB = Object.freeze({
  'Power & Authority': [130, 60, 60], 'Love & Desire': [184, 80, 120], 'Death & Mortality': [80, 80, 80],
  'War & Conflict': [160, 90, 40], 'Nature & Environment': [50, 130, 80], 'Knowledge & Truth': [60, 100, 160],
  'Freedom & Oppression': [130, 50, 130], 'Identity & Self': [90, 70, 150], 'Society & Class': [100, 80, 40],
  'Time & Memory': [60, 120, 140], 'Religion & Faith': [140, 100, 40], 'Technology & Progress': [42, 125, 111],
  'Family & Kinship': [160, 90, 60], 'Fear & Anxiety': [100, 60, 100],
});
const OTHER_THEME_RGB = [100, 100, 100];
const HL_RGB = { yellow: [240, 208, 128], teal: [126, 205, 192], rose: [232, 154, 170], blue: [122, 175, 216] };
const OTHER_HL_RGB = [200, 200, 200];
const DEPTH_RGB = { 'Deep dive': REPORT_RGB.teal, Engaged: REPORT_RGB.gold, 'Light touch': REPORT_RGB.muted };

export function generateColorCoverDataForPDF(record) {
  return coverBlockOf(record);
}

async function newReport(texts) {
  const JsPDF = await ensureJsPDF();
  const doc = new JsPDF({ unit: 'mm', format: 'a4', orientation: 'portrait', compress: true });
  return createPdfPen(doc, await facesFor(texts));
}

function saveReport(pen, name) {
  pdfFooters(pen);
  offerDownload(new Blob([pen.doc.output('arraybuffer')], { type: 'application/pdf' }), name);
}

function firstLine(pen, text, width) {
  return pen.split(text, width)[0] ?? '';
}

async function cachedTexts(records) {
  try {
    return (await callFeature('getCachedTexts', records.map((record) => record.id))) ?? new Map();
  } catch {
    return new Map();
  }
}

export async function generateReadingReport() {
  notify('Generating reading report…');
  try {
    const records = (await callFeature('libGetAll')) ?? [];
    if (records.length === 0) return notify('No books in library yet');
    const { analysed, themes } = themeScores(records, await cachedTexts(records), { tokenize, lemmatize, extractThemes });
    const titles = records.map((record) => record.title || record.name || '');
    const pen = await newReport([...titles, ...themes.flatMap((theme) => [theme.theme, ...theme.topWords])]);
    const { doc } = pen;
    pdfHeader(pen, 'Reading Progress Report', `${plural(records.length, 'book')} in your library`, longDate(new Date()));
    let y = pdfFigures(pen, readingFigures(records));
    y = pdfSection(pen, 'Your top reading themes (from book content)', y);
    doc.setTextColor(...REPORT_RGB.muted);
    pen.font('helvetica', 'normal', 7);
    pen.text('Scored by keyword frequency across all books with stored text  ·  weighted by reading progress', 14, y);
    y += 6;
    if (themes.length === 0) {
      pen.font('helvetica', 'normal', 9);
      pen.text(analysed === 0 ? 'No book text stored yet — open books and read to build your theme profile.' : 'No strong themes detected in stored book text.', 14, y + 5);
      y += 14;
    } else {
      pen.font('helvetica', 'normal', 7);
      pen.text(`Based on ${plural(analysed, 'book')} with stored text`, 14, y - 3);
      const best = themes[0].total || 1;
      themes.forEach((theme, index) => {
        y = pdfNewPage(doc, y);
        const x = index % 2 === 0 ? 14 : 14 + 87 + 8;
        const rgb = THEME_RGB[theme.theme] ?? OTHER_THEME_RGB;
        doc.setTextColor(...rgb);
        pen.font('helvetica', 'bold', 8);
        pen.text(String(index + 1).padStart(2, '0'), x, y + 4.5);
        doc.setTextColor(...REPORT_RGB.ink);
        pen.font('helvetica', 'bold', 8.5);
        pen.text(theme.theme, x + 9, y + 4.5);
        doc.setTextColor(...REPORT_RGB.muted);
        pen.font('helvetica', 'normal', 6.5);
        pen.text(plural(theme.books, 'book'), x + 85, y + 4.5, { align: 'right' });
        pdfBar(doc, x + 9, y + 6.5, 74, 2, theme.total / best, rgb);
        pen.font('helvetica', 'italic', 6);
        pen.text(theme.topWords.join(' · '), x + 9, y + 10.5);
        if (index % 2 === 1 || index === themes.length - 1) y += 14;
      });
    }
    y = pdfNewPage(doc, y + 6);
    y = pdfSection(pen, 'Book by book', y);
    for (const record of records) {
      y = pdfNewPage(doc, y);
      drawCover(doc, record, y);
      doc.setTextColor(...REPORT_RGB.ink);
      pen.font('helvetica', 'bold', 10);
      pen.text(firstLine(pen, record.title || record.name || '', 129), 27, y + 5);
      const words = Number(record.wordCount) || 0;
      doc.setTextColor(...REPORT_RGB.muted);
      pen.font('helvetica', 'normal', 7);
      pen.text(`${String(record.fileType || '').toUpperCase()}  ·  ${words ? `${words.toLocaleString('en-AU')} words` : ''}  ·  Last read ${record.lastOpened ? shortDate(record.lastOpened) : 'Not opened'}`, 27, y + 9.5);
      const fraction = readFraction(record);
      pdfBar(doc, 27, y + 12, 149, 2.5, fraction, REPORT_RGB.gold);
      doc.setTextColor(...REPORT_RGB.gold);
      pen.font('helvetica', 'bold', 7);
      pen.text(`${Math.round(fraction * 100)}%`, 178, y + 14);
      y += 18;
    }
    saveReport(pen, 'orvel-reading-report.pdf');
    return notify('Reading report downloaded ✓');
  } catch (failure) {
    console.error('the reading report failed:', failure);
    return notify(`Report error: ${sanitizeErrMsg(failure)}`);
  }
}

function drawCover(doc, record, y) {
  if (record.cover && window._coverMode === 'real') {
    try {
      doc.addImage(record.cover, 'JPEG', 14, y, 10, 14);
      return;
    } catch {
      // A cover that cannot be drawn is left out.
      return;
    }
  }
  doc.setFillColor(...generateColorCoverDataForPDF(record));
  doc.roundedRect(14, y, 10, 14, 1, 1, 'F');
}

// The stored list, else (absent or unreadable) the one in memory.
function storedList(key, fallback) {
  return readStoredJson((name) => window.localStorage.getItem(name), key, Array.isArray, fallback ?? []);
}

const tint = (rgb) => rgb.map((channel) => Math.round(channel * 0.15 + 235));

export async function generateAnnotationReport() {
  notify('Generating annotation report…');
  try {
    const records = (await callFeature('libGetAll')) ?? [];
    const highlights = storedList('orvel_highlights', state.highlights);
    const bookmarks = storedList('orvel_bookmarks', state.bookmarks);
    if (highlights.length === 0 && bookmarks.length === 0) return notify('No highlights or bookmarks yet — start annotating to generate this report');
    const labels = callFeature('getHlLabels') ?? {};
    const labelOf = (color) => labels[color] || color;
    const ranked = rankBooks(records, highlights, bookmarks, { key: callFeature('getCurrentBookKey'), title: state.bookTitle || state.fileName });
    const tags = topTags(highlights);
    const pen = await newReport([...ranked.flatMap((book) => [book.title, ...book.highlights.slice(0, 2).flatMap((h) => [h.text, h.note])]),
      ...tags.map(({ tag }) => tag), ...Object.values(labels)]);
    const { doc } = pen;
    pdfHeader(pen, 'Highlights & Depth Report', 'Your annotation patterns and reading engagement', longDate(new Date()));
    let y = pdfFigures(pen, annotationFigures(highlights, bookmarks));
    y = pdfSection(pen, 'Annotation categories', y);
    categoryShares(highlights, COLOR_KEYS).forEach(({ color, count, percent }, index) => {
      const x = 14 + index * 45.5;
      doc.setFillColor(...HL_RGB[color]);
      doc.roundedRect(x, y, 42.5, 3, 1.5, 1.5, 'F');
      doc.setTextColor(...REPORT_RGB.ink);
      pen.font('helvetica', 'bold', 8);
      pen.text(labelOf(color), x, y + 7.5);
      doc.setTextColor(...REPORT_RGB.muted);
      pen.font('helvetica', 'normal', 7);
      pen.text(`${count} · ${percent}%`, x, y + 12);
    });
    y = pdfNewPage(doc, y + 18);
    y = pdfSection(pen, 'Reading depth by book', y);
    doc.setTextColor(...REPORT_RGB.muted);
    pen.font('helvetica', 'normal', 7);
    pen.text('Books ranked by annotation engagement (highlights + notes + bookmarks)', 14, y);
    y += 5;
    if (ranked.length === 0) {
      pen.font('helvetica', 'normal', 9);
      pen.text('No book-specific annotations found yet.', 14, y + 6);
      y += 14;
    }
    for (const book of ranked) y = drawBook(pen, book, y, labelOf);
    y = pdfNewPage(doc, y);
    if (tags.length > 0) y = drawTags(pen, tags, pdfSection(pen, 'Your annotation tags', y));
    saveReport(pen, 'orvel-annotation-report.pdf');
    return notify('Annotation report downloaded ✓');
  } catch (failure) {
    console.error('the annotation report failed:', failure);
    return notify(`Report error: ${sanitizeErrMsg(failure)}`);
  }
}

function drawBook(pen, book, startY, labelOf) {
  const { doc } = pen;
  let y = pdfNewPage(doc, startY);
  const label = depthLabel(book.depth);
  const rgb = DEPTH_RGB[label];
  doc.setTextColor(...REPORT_RGB.ink);
  pen.font('helvetica', 'bold', 10);
  pen.text(book.title.slice(0, 55), 14, y + 4);
  doc.setFillColor(...tint(rgb));
  doc.roundedRect(168, y - 1, 28, 7, 2, 2, 'F');
  doc.setTextColor(...rgb);
  pen.font('helvetica', 'bold', 7);
  pen.text(label, 182, y + 4, { align: 'center' });
  doc.setTextColor(...REPORT_RGB.muted);
  pen.font('helvetica', 'normal', 7);
  pen.text(`${book.highlights.length} highlights  ·  ${book.bookmarks} bookmarks  ·  ${book.notes} notes  ·  ${book.tags.size} unique tags`, 14, y + 9);
  if (book.highlights.length > 0) pen.text(colourMix(book.highlights, labelOf), 14, y + 13);
  pdfBar(doc, 14, y + 15, 152, 2.5, book.depth, rgb);
  y += 20;
  for (const record of book.highlights.slice(0, 2)) {
    y = pdfNewPage(doc, y);
    doc.setFillColor(...(HL_RGB[record.color] ?? OTHER_HL_RGB));
    doc.rect(14, y, 1.5, 8, 'F');
    const text = String(record.text ?? '');
    doc.setTextColor(...REPORT_RGB.quote);
    pen.font('helvetica', 'italic', 7.5);
    const lines = pen.split(`"${text.length > 120 ? `${text.slice(0, 120)}…` : text}"`, 176).slice(0, 2);
    pen.text(lines, 18, y + 4.5);
    const note = typeof record.note === 'string' ? record.note.trim() : '';
    if (note) {
      doc.setTextColor(...REPORT_RGB.muted);
      pen.font('helvetica', 'normal', 7);
      pen.text(`→ ${note.slice(0, 100)}`, 18, y + 4.5 + 3.5 * lines.length);
    }
    y += 3.5 * lines.length + (note ? 7 : 5);
  }
  doc.setDrawColor(...REPORT_RGB.track);
  doc.setLineWidth(0.2);
  doc.line(14, y, 196, y);
  return y + 5;
}

function drawTags(pen, tags, startY) {
  const { doc } = pen;
  let x = 14;
  let y = startY;
  pen.font('helvetica', 'normal', 7);
  for (const { tag, count } of tags) {
    const text = `#${tag} ×${count}`;
    if (x + pen.width(`#${tag}`) + 14 > 196) {
      x = 14;
      y += 8;
    }
    const width = pen.width(text);
    doc.setFillColor(...tint(REPORT_RGB.teal));
    doc.roundedRect(x, y - 4, width + 6, 5.5, 2, 2, 'F');
    doc.setTextColor(...REPORT_RGB.teal);
    pen.text(text, x + 3, y);
    x += width + 6 + 2;
  }
  return y + 12;
}

Object.assign(window, {
  THEME_RGB, generateReadingReport, generateAnnotationReport, generateColorCoverDataForPDF,
  pdfHeader, pdfSection, pdfBar, pdfNewPage,
});
