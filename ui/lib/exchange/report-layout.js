// The two library reports drawn with a PDF pen (pdf-text.js) from the figures of
// report-figures.js: reading progress with the themes of the books read, and the highlights with
// the depth of each book's annotation. A4 portrait in millimetres.

import {
  annotationFigures, categoryShares, colourMix, coverBlockOf, depthLabel, plural, readFraction, readingFigures, shortDate,
} from './report-figures.js';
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

const tint = (rgb) => rgb.map((channel) => Math.round(channel * 0.15 + 235));

async function firstLine(pen, text, width) {
  return (await pen.split(text, width))[0] ?? '';
}

// records: the library, last opened first; analysed and themes: themeScores; today: the date line;
// coverMode: "real" draws stored covers.
export async function drawReadingReport(pen, { records, analysed, themes, today, coverMode }) {
  const { doc } = pen;
  await pdfHeader(pen, 'Reading Progress Report', `${plural(records.length, 'book')} in your library`, today);
  let y = await pdfFigures(pen, readingFigures(records));
  y = await pdfSection(pen, 'Your top reading themes (from book content)', y);
  doc.setTextColor(...REPORT_RGB.muted);
  pen.font('helvetica', 'normal', 7);
  await pen.text('Scored by keyword frequency across all books with stored text  ·  weighted by reading progress', 14, y);
  y += 6;
  if (themes.length === 0) {
    pen.font('helvetica', 'normal', 9);
    await pen.text(analysed === 0 ? 'No book text stored yet — open books and read to build your theme profile.' : 'No strong themes detected in stored book text.', 14, y + 5);
    y += 14;
  } else {
    pen.font('helvetica', 'normal', 7);
    await pen.text(`Based on ${plural(analysed, 'book')} with stored text`, 14, y - 3);
    const best = themes[0].total || 1;
    for (const [index, theme] of themes.entries()) {
      y = pdfNewPage(doc, y);
      const x = index % 2 === 0 ? 14 : 14 + 87 + 8;
      const rgb = THEME_RGB[theme.theme] ?? OTHER_THEME_RGB;
      doc.setTextColor(...rgb);
      pen.font('helvetica', 'bold', 8);
      await pen.text(String(index + 1).padStart(2, '0'), x, y + 4.5);
      doc.setTextColor(...REPORT_RGB.ink);
      pen.font('helvetica', 'bold', 8.5);
      await pen.text(theme.theme, x + 9, y + 4.5);
      doc.setTextColor(...REPORT_RGB.muted);
      pen.font('helvetica', 'normal', 6.5);
      await pen.text(plural(theme.books, 'book'), x + 85, y + 4.5, { align: 'right' });
      pdfBar(doc, x + 9, y + 6.5, 74, 2, theme.total / best, rgb);
      pen.font('helvetica', 'italic', 6);
      await pen.text(theme.topWords.join(' · '), x + 9, y + 10.5);
      if (index % 2 === 1 || index === themes.length - 1) y += 14;
    }
  }
  y = pdfNewPage(doc, y + 6);
  y = await pdfSection(pen, 'Book by book', y);
  for (const record of records) {
    y = pdfNewPage(doc, y);
    drawCover(doc, record, y, coverMode);
    doc.setTextColor(...REPORT_RGB.ink);
    pen.font('helvetica', 'bold', 10);
    await pen.text(await firstLine(pen, record.title || record.name || '', 129), 27, y + 5);
    const words = Number(record.wordCount) || 0;
    doc.setTextColor(...REPORT_RGB.muted);
    pen.font('helvetica', 'normal', 7);
    await pen.text(`${String(record.fileType || '').toUpperCase()}  ·  ${words ? `${words.toLocaleString('en-AU')} words` : ''}  ·  Last read ${record.lastOpened ? shortDate(record.lastOpened) : 'Not opened'}`, 27, y + 9.5);
    const fraction = readFraction(record);
    pdfBar(doc, 27, y + 12, 149, 2.5, fraction, REPORT_RGB.gold);
    doc.setTextColor(...REPORT_RGB.gold);
    pen.font('helvetica', 'bold', 7);
    await pen.text(`${Math.round(fraction * 100)}%`, 178, y + 14);
    y += 18;
  }
  await pdfFooters(pen);
}

function drawCover(doc, record, y, coverMode) {
  if (record.cover && coverMode === 'real') {
    try {
      doc.addImage(record.cover, 'JPEG', 14, y, 10, 14);
      return;
    } catch {
      // A cover that cannot be drawn is left out.
      return;
    }
  }
  doc.setFillColor(...coverBlockOf(record));
  doc.roundedRect(14, y, 10, 14, 1, 1, 'F');
}

// colors: the highlight colours in category order; labelOf: a colour's label; ranked: rankBooks;
// tags: topTags.
export async function drawAnnotationReport(pen, { highlights, bookmarks, colors, labelOf, ranked, tags, today }) {
  const { doc } = pen;
  await pdfHeader(pen, 'Highlights & Depth Report', 'Your annotation patterns and reading engagement', today);
  let y = await pdfFigures(pen, annotationFigures(highlights, bookmarks));
  y = await pdfSection(pen, 'Annotation categories', y);
  for (const [index, { color, count, percent }] of categoryShares(highlights, colors).entries()) {
    const x = 14 + index * 45.5;
    doc.setFillColor(...HL_RGB[color]);
    doc.roundedRect(x, y, 42.5, 3, 1.5, 1.5, 'F');
    doc.setTextColor(...REPORT_RGB.ink);
    pen.font('helvetica', 'bold', 8);
    await pen.text(labelOf(color), x, y + 7.5);
    doc.setTextColor(...REPORT_RGB.muted);
    pen.font('helvetica', 'normal', 7);
    await pen.text(`${count} · ${percent}%`, x, y + 12);
  }
  y = pdfNewPage(doc, y + 18);
  y = await pdfSection(pen, 'Reading depth by book', y);
  doc.setTextColor(...REPORT_RGB.muted);
  pen.font('helvetica', 'normal', 7);
  await pen.text('Books ranked by annotation engagement (highlights + notes + bookmarks)', 14, y);
  y += 5;
  if (ranked.length === 0) {
    pen.font('helvetica', 'normal', 9);
    await pen.text('No book-specific annotations found yet.', 14, y + 6);
    y += 14;
  }
  for (const book of ranked) y = await drawBook(pen, book, y, labelOf);
  y = pdfNewPage(doc, y);
  if (tags.length > 0) y = await drawTags(pen, tags, await pdfSection(pen, 'Your annotation tags', y));
  await pdfFooters(pen);
}

async function drawBook(pen, book, startY, labelOf) {
  const { doc } = pen;
  let y = pdfNewPage(doc, startY);
  const label = depthLabel(book.depth);
  const rgb = DEPTH_RGB[label];
  doc.setTextColor(...REPORT_RGB.ink);
  pen.font('helvetica', 'bold', 10);
  await pen.text(book.title.slice(0, 55), 14, y + 4);
  doc.setFillColor(...tint(rgb));
  doc.roundedRect(168, y - 1, 28, 7, 2, 2, 'F');
  doc.setTextColor(...rgb);
  pen.font('helvetica', 'bold', 7);
  await pen.text(label, 182, y + 4, { align: 'center' });
  doc.setTextColor(...REPORT_RGB.muted);
  pen.font('helvetica', 'normal', 7);
  await pen.text(`${book.highlights.length} highlights  ·  ${book.bookmarks} bookmarks  ·  ${book.notes} notes  ·  ${book.tags.size} unique tags`, 14, y + 9);
  if (book.highlights.length > 0) await pen.text(colourMix(book.highlights, labelOf), 14, y + 13);
  pdfBar(doc, 14, y + 15, 152, 2.5, book.depth, rgb);
  y += 20;
  for (const record of book.highlights.slice(0, 2)) {
    y = pdfNewPage(doc, y);
    doc.setFillColor(...(HL_RGB[record.color] ?? OTHER_HL_RGB));
    doc.rect(14, y, 1.5, 8, 'F');
    const text = String(record.text ?? '');
    doc.setTextColor(...REPORT_RGB.quote);
    pen.font('helvetica', 'italic', 7.5);
    const lines = (await pen.split(`"${text.length > 120 ? `${text.slice(0, 120)}…` : text}"`, 176)).slice(0, 2);
    await pen.text(lines, 18, y + 4.5);
    const note = typeof record.note === 'string' ? record.note.trim() : '';
    if (note) {
      doc.setTextColor(...REPORT_RGB.muted);
      pen.font('helvetica', 'normal', 7);
      await pen.text(`→ ${note.slice(0, 100)}`, 18, y + 4.5 + 3.5 * lines.length);
    }
    y += 3.5 * lines.length + (note ? 7 : 5);
  }
  doc.setDrawColor(...REPORT_RGB.track);
  doc.setLineWidth(0.2);
  doc.line(14, y, 196, y);
  return y + 5;
}

async function drawTags(pen, tags, startY) {
  const { doc } = pen;
  let x = 14;
  let y = startY;
  pen.font('helvetica', 'normal', 7);
  for (const { tag, count } of tags) {
    const text = `#${tag} ×${count}`;
    if (x + (await pen.width(`#${tag}`)) + 14 > 196) {
      x = 14;
      y += 8;
    }
    const width = await pen.width(text);
    doc.setFillColor(...tint(REPORT_RGB.teal));
    doc.roundedRect(x, y - 4, width + 6, 5.5, 2, 2, 'F');
    doc.setTextColor(...REPORT_RGB.teal);
    await pen.text(text, x + 3, y);
    x += width + 6 + 2;
  }
  return y + 12;
}
